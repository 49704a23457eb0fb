/*
 * Runs an LVGL session without hardware, so that tests can drive input and time by hand and
 * inspect the result. Input calls only store state in the Harness; the toolkit collects it through
 * the read callbacks while run() advances the fake tick, and rendered blocks come back through
 * flush_cb into the frame. The callbacks are static and find their Harness through the driver's
 * user_data. Beside it stand an event recorder that hooks into objects, a way to press on-screen
 * keyboard keys, and a tolerant comparison of two frames.
 */
#include "platform/lvgl/testkit/lvgl_testkit.h"

#include <cstdlib>
#include <cstring>

#include "platform/lvgl/src/core/internal.h"

namespace lvgl_testkit {

// A buffer_px of 0 selects a buffer of w * h pixels; a smaller one makes the toolkit render in
// several blocks, each passed to flush_cb. The drivers hold `this` and pointers to members, so the
// object has to stay at one address while the session lives.
Harness::Harness(lv_coord_t w, lv_coord_t h, uint32_t buffer_px)
    : w_(w), h_(h), buf_(buffer_px ? buffer_px : (size_t)w * h), frame_((size_t)w * h, 0) {
    lv_init();
    lv_disp_draw_buf_init(&draw_buf_, buf_.data(), nullptr, (uint32_t)buf_.size());
    lv_disp_drv_init(&disp_drv_);
    disp_drv_.hor_res = w;
    disp_drv_.ver_res = h;
    disp_drv_.draw_buf = &draw_buf_;
    disp_drv_.flush_cb = flush_cb;
    disp_drv_.screen_transp = 1;
    disp_drv_.user_data = this;
    disp_ = lv_disp_drv_register(&disp_drv_);

    group_ = lv_group_create();
    // Made the default before a test creates widgets, because widgets that join a group by
    // themselves do so at creation.
    lv_group_set_default(group_);

    lv_indev_drv_init(&pointer_drv_);
    pointer_drv_.type = LV_INDEV_TYPE_POINTER;
    pointer_drv_.read_cb = pointer_read;
    pointer_drv_.user_data = this;
    pointer_ = lv_indev_drv_register(&pointer_drv_);

    lv_indev_drv_init(&encoder_drv_);
    encoder_drv_.type = LV_INDEV_TYPE_ENCODER;
    encoder_drv_.read_cb = encoder_read;
    encoder_drv_.user_data = this;
    encoder_ = lv_indev_drv_register(&encoder_drv_);
    lv_indev_set_group(encoder_, group_);
}

Harness::~Harness() {
    lv_deinit();
}

// The handler runs once before the tick moves, so work already due is done even with ms = 0. Time
// advances in whole steps: 12 ms in steps of 5 loops at t = 0, 5 and 10 and moves the tick by 15.
void Harness::run(uint32_t ms, uint32_t step_ms) {
    // With a step of 0 the loop below would not end.
    if (step_ms == 0) step_ms = 1;
    lv_timer_handler();
    for (uint32_t t = 0; t < ms; t += step_ms) {
        lv_tick_inc(step_ms);
        lv_timer_handler();
    }
}

void Harness::refresh() {
    lv_refr_now(disp_);
}

void Harness::press(lv_coord_t x, lv_coord_t y) {
    point_ = {x, y};
    pointer_down_ = true;
}
void Harness::move_to(lv_coord_t x, lv_coord_t y) {
    point_ = {x, y};
}
void Harness::release() {
    pointer_down_ = false;
}

// The press is seen only if a device read falls within hold_ms, so a hold shorter than the read
// period can go unnoticed. The second run lasts one read period plus 10 ms, which leaves room for
// the read that sees the release.
void Harness::tap(lv_coord_t x, lv_coord_t y, uint32_t hold_ms) {
    press(x, y);
    run(hold_ms);
    release();
    run(LV_INDEV_DEF_READ_PERIOD + 10);
}

// Turns add up until the next read: turn(3) followed by turn(-1) is delivered as 2.
void Harness::turn(int16_t detents) {
    detents_ = (int16_t)(detents_ + detents);
}
void Harness::push() {
    encoder_down_ = true;
}
void Harness::let_go() {
    encoder_down_ = false;
}
void Harness::click_encoder(uint32_t hold_ms) {
    push();
    run(hold_ms);
    let_go();
    run(LV_INDEV_DEF_READ_PERIOD + 10);
}

bool Harness::save_png(const std::string& path) const {
    return write_png(path, frame_.data(), w_, h_, w_);
}

// Copies one rendered block into the frame, clipped to it. For a block with x from -10 to 29, aw
// is 40 and x1 becomes 0, so src skips 10 pixels in each row and 30 pixels (120 bytes) are copied.
void Harness::flush_cb(lv_disp_drv_t* drv, const lv_area_t* area, lv_color_t* px) {
    auto* self = static_cast<Harness*>(drv->user_data);
    int aw = lv_area_get_width(area);
    // Rows of the block are `aw` pixels apart; pixels off the frame are passed over.
    int x1 = LV_MAX(0, area->x1), x2 = LV_MIN(self->w_ - 1, area->x2);
    for (int y = LV_MAX(0, area->y1); y <= LV_MIN(self->h_ - 1, area->y2) && x1 <= x2; ++y) {
        const lv_color_t* src = px + (size_t)(y - area->y1) * aw + (x1 - area->x1);
        memcpy(&self->frame_[(size_t)y * self->w_ + x1], src, (size_t)(x2 - x1 + 1) * 4);
    }
    // The area is logged as it came, before clipping, so tests see what the toolkit asked to
    // flush.
    self->flushed_.push_back(*area);
    // Hands the draw buffer back; without this the toolkit would take the flush as still in
    // progress.
    lv_disp_flush_ready(drv);
}

void Harness::pointer_read(lv_indev_drv_t* drv, lv_indev_data_t* data) {
    auto* self = static_cast<Harness*>(drv->user_data);
    data->point = self->point_;
    data->state = self->pointer_down_ ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
}

void Harness::encoder_read(lv_indev_drv_t* drv, lv_indev_data_t* data) {
    auto* self = static_cast<Harness*>(drv->user_data);
    data->enc_diff = self->detents_;
    // Cleared once delivered, otherwise the next read would report the same turn again.
    self->detents_ = 0;
    data->state = self->encoder_down_ ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
}

// Returns copies, so the result stays usable when callbacks are added or removed later. A null
// object, or one without extra data, gives an empty list, and entries with no callback are
// skipped.
std::vector<EventCallback> event_callbacks(const lv_obj_t* obj) {
    std::vector<EventCallback> out;
    if (!obj || !obj->data) return out;
    for (const auto& d : obj->data->events)
        if (d->cb) out.push_back({d->cb, d->filter, d->user_data});
    return out;
}

// The null result for codes not listed also acts as the filter of the log: on_event drops such
// events.
const char* EventLog::code_name(lv_event_code_t code) {
    switch (code) {
        case LV_EVENT_PRESSED:
            return "PRESSED";
        case LV_EVENT_PRESSING:
            return "PRESSING";
        case LV_EVENT_PRESS_LOST:
            return "PRESS_LOST";
        case LV_EVENT_SHORT_CLICKED:
            return "SHORT_CLICKED";
        case LV_EVENT_LONG_PRESSED:
            return "LONG_PRESSED";
        case LV_EVENT_LONG_PRESSED_REPEAT:
            return "LONG_PRESSED_REPEAT";
        case LV_EVENT_CLICKED:
            return "CLICKED";
        case LV_EVENT_RELEASED:
            return "RELEASED";
        case LV_EVENT_SCROLL_BEGIN:
            return "SCROLL_BEGIN";
        case LV_EVENT_SCROLL_END:
            return "SCROLL_END";
        case LV_EVENT_GESTURE:
            return "GESTURE";
        case LV_EVENT_KEY:
            return "KEY";
        case LV_EVENT_FOCUSED:
            return "FOCUSED";
        case LV_EVENT_DEFOCUSED:
            return "DEFOCUSED";
        case LV_EVENT_LEAVE:
            return "LEAVE";
        case LV_EVENT_VALUE_CHANGED:
            return "VALUE_CHANGED";
        case LV_EVENT_READY:
            return "READY";
        case LV_EVENT_CANCEL:
            return "CANCEL";
        case LV_EVENT_DELETE:
            return "DELETE";
        case LV_EVENT_SCREEN_UNLOAD_START:
            return "SCREEN_UNLOAD_START";
        case LV_EVENT_SCREEN_LOAD_START:
            return "SCREEN_LOAD_START";
        case LV_EVENT_SCREEN_LOADED:
            return "SCREEN_LOADED";
        case LV_EVENT_SCREEN_UNLOADED:
            return "SCREEN_UNLOADED";
        default:
            return nullptr;
    }
}

void EventLog::watch(lv_obj_t* obj, const std::string& name) {
    // Each Watch is allocated on its own because its address becomes the callback's user data; it
    // must not move when the vector grows.
    watches_.push_back(std::make_unique<Watch>(Watch{this, name}));
    lv_obj_add_event_cb(obj, on_event, LV_EVENT_ALL, watches_.back().get());
}

void EventLog::on_event(lv_event_t* e) {
    auto* w = static_cast<Watch*>(lv_event_get_user_data(e));
    // Events that bubbled up from a child are not the watched object's own.
    if (lv_event_get_target(e) != lv_event_get_current_target(e)) return;
    const char* name = code_name(lv_event_get_code(e));
    if (!name) return;
    std::string line = w->name + ":" + name;
    // Only the line just before is compared, so PRESSING shows again once another event or another
    // watched object has logged in between.
    if (lv_event_get_code(e) == LV_EVENT_PRESSING && !w->log->lines_.empty() &&
        w->log->lines_.back() == line)
        return;  // a run of PRESSING reads shows as one line
    w->log->lines_.push_back(line);
}

bool keyboard_key_press(lv_obj_t* keyboard, const char* text) {
    // Ids are tried from 0 until the matrix has no text for one; the first key whose whole text
    // matches is used.
    for (uint16_t id = 0; const char* key = lv_btnmatrix_get_btn_text(keyboard, id); ++id) {
        if (std::strcmp(key, text) != 0) continue;
        lv_btnmatrix_set_selected_btn(keyboard, id);
        // The event carries a pointer to the key code, so the variable has to live until
        // lv_event_send returns.
        uint32_t enter = LV_KEY_ENTER;
        lv_event_send(keyboard, LV_EVENT_KEY, &enter);
        return true;
    }
    return false;
}

double pixels_matching(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                       int tol) {
    if (got.size() != want.size() || got.empty()) return 0;
    size_t ok = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        bool same = true;
        // Shifts of 0, 8, 16 and 24 visit the four channels, alpha included. With tol = 2, 0x10
        // against 0x12 still matches, while 0x10 against 0x13 fails the whole pixel.
        for (int s = 0; s < 32; s += 8) {
            const int a = static_cast<int>((got[i] >> s) & 0xFF);
            const int b = static_cast<int>((want[i] >> s) & 0xFF);
            if (std::abs(a - b) > tol) same = false;
        }
        ok += same;
    }
    return static_cast<double>(ok) / static_cast<double>(got.size());
}

}  // namespace lvgl_testkit
