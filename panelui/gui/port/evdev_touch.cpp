#include "panelui/gui/port/evdev_touch.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/device_refusal.h"
#include "panelui/runtime/input_queue.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"

namespace {

constexpr lv_coord_t kDefaultHor = 1920;
constexpr lv_coord_t kDefaultVer = 1080;

// One reported touch frame: down (state 2) or up (state 1) at a raw point.
struct TouchFrame {
    uint32_t key_value = 0;  // one touch: every frame is the same "key"
    uint32_t key_state = 0;
    int32_t raw_x = 0;
    int32_t raw_y = 0;
};
constexpr uint32_t kFrameUp = 1;
constexpr uint32_t kFrameDown = 2;
// Frames read from the device wait here until the toolkit has read each; moves while down (or up)
// fold into one.
constexpr size_t kTouchQueueLength = 64;

struct TouchState {
    int fd = -1;
    int32_t raw_x = 0;
    int32_t raw_y = 0;
    uint32_t key = 0;
    lv_indev_state_t button = LV_INDEV_STATE_RELEASED;
};
TouchState g_touch;
InputQueue<TouchFrame, kTouchQueueLength> g_frames("touch");

constexpr int kAbsMtPositionX = 53;
constexpr int kAbsMtPositionY = 54;
constexpr int kAbsMtTrackingId = 57;

// The toolkit's key for a keypad device's key code; 0 for any key it does not use.
uint32_t keypad_key(uint16_t code) {
    switch (code) {
        case KEY_BACKSPACE:
            return LV_KEY_BACKSPACE;
        case KEY_TAB:
        case KEY_NEXT:
            return LV_KEY_NEXT;
        case KEY_ENTER:
            return LV_KEY_ENTER;
        case KEY_UP:
            return LV_KEY_UP;
        case KEY_DOWN:
            return LV_KEY_DOWN;
        case KEY_RIGHT:
            return LV_KEY_RIGHT;
        case KEY_LEFT:
            return LV_KEY_LEFT;
        case KEY_PREVIOUS:
            return LV_KEY_PREV;
        default:
            return 0;
    }
}

// Takes one record into the reader's state; true when it was a keypad key, which ends the read.
bool on_record(const input_event& ev, bool keypad) {
    switch (ev.type) {
        case EV_REL:
            if (ev.code == REL_X) g_touch.raw_x += ev.value;
            if (ev.code == REL_Y) g_touch.raw_y += ev.value;
            break;
        case EV_ABS:
            if (ev.code == ABS_X || ev.code == kAbsMtPositionX) g_touch.raw_x = ev.value;
            if (ev.code == ABS_Y || ev.code == kAbsMtPositionY) g_touch.raw_y = ev.value;
            if (ev.code == kAbsMtTrackingId) {
                if (ev.value == -1) g_touch.button = LV_INDEV_STATE_RELEASED;
                if (ev.value == 0) g_touch.button = LV_INDEV_STATE_PRESSED;
            }
            break;
        case EV_KEY:
            if (ev.code == BTN_MOUSE || ev.code == BTN_TOUCH) {
                if (ev.value == 0) g_touch.button = LV_INDEV_STATE_RELEASED;
                if (ev.value == 1) g_touch.button = LV_INDEV_STATE_PRESSED;
            } else if (keypad) {
                // Only a keypad device (none is registered here) takes other keys.
                g_touch.key = keypad_key(ev.code);
                g_touch.button = ev.value != 0 ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
                return true;
            }
            break;
        default:
            break;
    }
    return false;
}

bool diagnostics_on() {
    return host::device_access(host::device_path("/tmp/read_input_event"), W_OK) == 0;
}

}  // namespace

bool evdev_set_file(const std::string& path) {
    evdev_close();
    const int fd = host::device_open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        device_refusal_tell(path, errno);
        std::perror("unable to open evdev interface");
        return false;
    }
    fcntl(fd, F_SETFL, O_ASYNC | O_NONBLOCK);
    g_touch = TouchState{};
    g_frames.clear();
    g_touch.fd = fd;
    std::printf("===dbg %s,%d dev_name:%s ------\n", __func__, __LINE__, path.c_str());
    return true;
}

void evdev_close() {
    if (g_touch.fd >= 0) close(g_touch.fd);
    g_touch = TouchState{};
    g_frames.clear();
}

lv_point_t evdev_point_of(int32_t raw_x, int32_t raw_y, lv_coord_t hor_res, lv_coord_t ver_res) {
    lv_point_t p;
    const int32_t x = static_cast<int16_t>(raw_y);
    const int32_t y = 1080 - static_cast<int16_t>(raw_x);
    p.x = static_cast<lv_coord_t>(x < 0 ? 0 : x);
    p.y = static_cast<lv_coord_t>(y < 0 ? 0 : y);
    if (p.x >= hor_res) p.x = hor_res - 1;
    if (p.y >= ver_res) p.y = ver_res - 1;
    return p;
}

void evdev_read(lv_indev_drv_t* driver, lv_indev_data_t* data) {
    const bool keypad = driver && driver->type == LV_INDEV_TYPE_KEYPAD;
    int records = 0;
    input_event ev;
    while (g_touch.fd >= 0 && read(g_touch.fd, &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev)) {
        ++records;
        if (on_record(ev, keypad)) break;
        if (!keypad && ev.type == EV_SYN && ev.code == SYN_REPORT)
            g_frames.put(
                TouchFrame{0, g_touch.button == LV_INDEV_STATE_PRESSED ? kFrameDown : kFrameUp,
                           g_touch.raw_x, g_touch.raw_y});
    }
    if (keypad) {
        data->key = g_touch.key;
        data->state = g_touch.button;
        return;
    }
    lv_coord_t hor = kDefaultHor, ver = kDefaultVer;
    if (driver && driver->disp) {
        hor = lv_disp_get_hor_res(driver->disp);
        ver = lv_disp_get_ver_res(driver->disp);
    }
    // The frames read so far one by one, the toolkit asked to read again at once while more wait:
    // a tap queued whole while the main loop was busy is a press and then a release, not a
    // release alone. With none waiting, the records since the last frame as they stand.
    TouchFrame frame;
    if (g_frames.take(frame)) {
        data->state =
            frame.key_state == kFrameDown ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
        data->point = evdev_point_of(frame.raw_x, frame.raw_y, hor, ver);
        data->continue_reading = !g_frames.empty();
    } else {
        data->state = g_touch.button;
        data->point = evdev_point_of(g_touch.raw_x, g_touch.raw_y, hor, ver);
    }
    if (records > 0 && diagnostics_on())
        std::printf("===dbg %s,%d,flag:%d,point:(%d,%d) ------\n", __func__, __LINE__, 1,
                    data->point.x, data->point.y);
}

int32_t evdev_range_map(int32_t value, int32_t low_in, int32_t high_in, int32_t low_out,
                        int32_t high_out) {
    const int64_t in_span = static_cast<int64_t>(high_in) - low_in;
    if (in_span == 0) return low_out;
    const int64_t scaled =
        (static_cast<int64_t>(value) - low_in) * (static_cast<int64_t>(high_out) - low_out);
    return static_cast<int32_t>(scaled / in_span + low_out);
}
