// A toolkit session for tests and tools: one display whose flushes land in a frame held in
// memory, a pointer and an encoder fed from the test, and a fake tick advanced by the test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lvgl.h"
#include "platform/lvgl/testkit/png_io.h"

namespace lvgl_testkit {

class Harness {
  public:
    // Starts the toolkit (it must not be running) with a display of w x h and a full-size
    // draw buffer (or one of `buffer_px` pixels), a default group and both input devices; the
    // encoder uses the group.
    explicit Harness(lv_coord_t w = 1920, lv_coord_t h = 1080, uint32_t buffer_px = 0);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    lv_disp_t* disp() const { return disp_; }
    lv_indev_t* pointer() const { return pointer_; }
    lv_indev_t* encoder() const { return encoder_; }
    lv_group_t* group() const { return group_; }

    // Advances the fake tick by `ms` in steps of `step_ms`, running lv_timer_handler after each.
    void run(uint32_t ms, uint32_t step_ms = 5);
    // Renders what is invalid now, without advancing time.
    void refresh();

    // Pointer: the state is read by the device at its next read (every 50 ms of fake time).
    void press(lv_coord_t x, lv_coord_t y);
    void move_to(lv_coord_t x, lv_coord_t y);
    void release();
    // Press, hold for `hold_ms`, release, and let the release be read.
    void tap(lv_coord_t x, lv_coord_t y, uint32_t hold_ms = 100);

    // Encoder: detents are handed over at the next read; push and let go of the button.
    void turn(int16_t detents);
    void push();
    void let_go();
    void click_encoder(uint32_t hold_ms = 100);

    // The frame as flushed so far (32-bit ARGB, w x h).
    uint32_t pixel(lv_coord_t x, lv_coord_t y) const { return frame_[(size_t)y * w_ + x]; }
    const std::vector<uint32_t>& frame() const { return frame_; }
    lv_coord_t width() const { return w_; }
    lv_coord_t height() const { return h_; }
    const std::vector<lv_area_t>& flushed_areas() const { return flushed_; }
    void clear_flush_log() { flushed_.clear(); }
    // Writes the frame to a PNG file.
    bool save_png(const std::string& path) const;

  private:
    static void flush_cb(lv_disp_drv_t* drv, const lv_area_t* area, lv_color_t* px);
    static void pointer_read(lv_indev_drv_t* drv, lv_indev_data_t* data);
    static void encoder_read(lv_indev_drv_t* drv, lv_indev_data_t* data);

    lv_coord_t w_, h_;
    std::vector<uint32_t> buf_;
    std::vector<uint32_t> frame_;
    std::vector<lv_area_t> flushed_;
    lv_disp_draw_buf_t draw_buf_{};
    lv_disp_drv_t disp_drv_{};
    lv_indev_drv_t pointer_drv_{};
    lv_indev_drv_t encoder_drv_{};
    lv_disp_t* disp_ = nullptr;
    lv_indev_t* pointer_ = nullptr;
    lv_indev_t* encoder_ = nullptr;
    lv_group_t* group_ = nullptr;
    lv_point_t point_{0, 0};
    bool pointer_down_ = false;
    int16_t detents_ = 0;
    bool encoder_down_ = false;
};

// The callbacks registered on an object, in registration order.
struct EventCallback {
    lv_event_cb_t cb;
    lv_event_code_t filter;
    void* user_data;
};
std::vector<EventCallback> event_callbacks(const lv_obj_t* obj);

// Records the input, focus, value and screen events of an object as "name:CODE" lines. The log
// must outlive the objects it watches.
class EventLog {
  public:
    void watch(lv_obj_t* obj, const std::string& name);
    const std::vector<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }
    static const char* code_name(lv_event_code_t code);

  private:
    static void on_event(lv_event_t* e);
    struct Watch {
        EventLog* log;
        std::string name;
    };
    std::vector<std::unique_ptr<Watch>> watches_;
    std::vector<std::string> lines_;
};

// Presses the key of an on-screen keyboard whose text is `text` as an encoder or keypad does
// (the key selected, then ENTER); false when the keyboard has no such key.
bool keyboard_key_press(lv_obj_t* keyboard, const char* text);

// Share of pixels (0 to 1) whose four channels all lie within `tol` of the expected ones; 0 when
// the sizes differ or there are none. Golden-picture tests compare with it.
double pixels_matching(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                       int tol);

}  // namespace lvgl_testkit
