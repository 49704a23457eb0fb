// The PTZ settings screen: channel, enable, speed, and the IP octets and port digits that the
// panel's UP and DOWN keys edit.
#include <cstdio>

#include "lvgl.h"
#include "panelui/gui/pages/page_ptz.h"
#include "panelui/gui/pages/page_ptz_state.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/network/camera_control.h"
#include "panelui/runtime/soft_timers.h"

namespace {

// page_ptz_setting_field_adjust compares its key with this code alone, so every other code, 76
// included, counts as DOWN.
constexpr int kKeyUp = 75;
// Focus field numbers run on from the octets (1-4) to the port digits (5-9), so a field minus this
// gives the index into digits: field 7 is digits[2].
constexpr int kFirstPortField = 5;
constexpr int kPortDigits = 5;
// Five free digits can spell up to 99999, so the number is tested against this before it is
// narrowed to 16 bits; 70000 would otherwise turn into 4464.
constexpr int kMaxPort = 65535;
constexpr uint32_t kSaveDelayMs = 1000;

// The octets and digits in here are edit buffers, not the stored address: they are loaded from the
// channel by the refresh functions and written back by page_ptz_setting_field_adjust.
PtzPageState g_state;

int channel() {
    return camera_current_channel_get();
}

bool setting_shown() {
    lv_disp_t* d = lv_disp_get_default();
    return d && g_screen_set.ptz_setting_scr &&
           lv_disp_get_scr_act(d) == g_screen_set.ptz_setting_scr;
}

// The table is built on each call, so it holds the buttons the screen set has now. The index is
// not checked; callers pass 0-3.
lv_obj_t* ip_button(int i) {
    ScreenSet& s = g_screen_set;
    lv_obj_t* const b[4] = {s.ptz_setting_ip_1_btn, s.ptz_setting_ip_2_btn, s.ptz_setting_ip_3_btn,
                            s.ptz_setting_ip_4_btn};
    return b[i];
}
lv_obj_t* port_button(int i) {
    ScreenSet& s = g_screen_set;
    lv_obj_t* const b[kPortDigits] = {s.ptz_setting_port_1_btn, s.ptz_setting_port_2_btn,
                                      s.ptz_setting_port_3_btn, s.ptz_setting_port_4_btn,
                                      s.ptz_setting_port_5_btn};
    return b[i];
}
lv_obj_t* ip_label(int i) {
    ScreenSet& s = g_screen_set;
    lv_obj_t* const l[4] = {s.ptz_setting_ip_1_btn_label, s.ptz_setting_ip_2_btn_label,
                            s.ptz_setting_ip_3_btn_label, s.ptz_setting_ip_4_btn_label};
    return l[i];
}
lv_obj_t* port_label(int i) {
    ScreenSet& s = g_screen_set;
    lv_obj_t* const l[kPortDigits] = {
        s.ptz_setting_port_1_btn_label, s.ptz_setting_port_2_btn_label,
        s.ptz_setting_port_3_btn_label, s.ptz_setting_port_4_btn_label,
        s.ptz_setting_port_5_btn_label};
    return l[i];
}

void ptz_set_checked(lv_obj_t* o, bool on) {
    if (!o) return;
    if (on)
        lv_obj_add_state(o, LV_STATE_CHECKED);
    else
        lv_obj_clear_state(o, LV_STATE_CHECKED);
}

void show_octet(int i) {
    if (lv_obj_t* l = ip_label(i)) lv_label_set_text_fmt(l, "%d", g_state.octets[i]);
}
void show_digit(int i) {
    if (lv_obj_t* l = port_label(i)) lv_label_set_text_fmt(l, "%c", g_state.digits[i]);
}

}  // namespace

// The port digits from the channel (0 for channel 4, which has no address fields).
void page_ptz_update_port_ui() {
    const int ch = channel();
    const int port = ch <= kPtzLastCameraChannel ? camera_port_get(ch) : 0;
    char text[8];
    // Zero padding gives every digit button a character: port 554 becomes "00554".
    std::snprintf(text, sizeof text, "%05d", port);
    for (int i = 0; i < kPortDigits; ++i) {
        // Only the five characters are copied, without a terminator, which is why the print below
        // limits itself with %.5s.
        g_state.digits[i] = text[i];
        show_digit(i);
    }
    std::printf("==***==dbg %s,%d,udpport:%d,g_ptz_port_ch:%.5s ---\n", "page_ptz_update_port_ui",
                __LINE__, port, g_state.digits);
}

namespace {

// Turns the default group's focused object into a field number by comparing it with each button.
// The focused object is known to be non-null by then, so a button that does not exist cannot
// match. Focus on any other widget, such as the speed buttons, gives 0.
int focused_field() {
    lv_group_t* grp = lv_group_get_default();
    lv_obj_t* f = grp ? lv_group_get_focused(grp) : nullptr;
    if (!f) return 0;
    for (int i = 0; i < 4; ++i)
        if (f == ip_button(i)) return 1 + i;
    for (int i = 0; i < kPortDigits; ++i)
        if (f == port_button(i)) return kFirstPortField + i;
    return 0;
}

void save_later() {
    camera_control_save();
}

}  // namespace

PtzPageState& ptz_page_state() {
    return g_state;
}

// Resets the edit buffers and flags alone; the channel's stored address, port and speed are not
// touched.
void page_ptz_reset() {
    g_state = PtzPageState{};
}

// Only while the settings screen is shown: elsewhere no field is being edited, and the encoder
// keeps its pacing.
int page_ptz_setting_focused_field() {
    return setting_shown() ? g_state.focused_field : 0;
}

bool page_ptz_setting_changed() {
    return g_state.settings_changed;
}

void page_ptz_setting_ip_refresh() {
    const int ch = channel();
    // The edit buffers follow the channel, so UP/DOWN never carry one camera's address to another.
    if (ch >= 0 && ch <= kPtzLastCameraChannel) {
        uint8_t ip[4];
        camera_ip_get(ch, ip);
        for (int i = 0; i < 4; ++i) {
            g_state.octets[i] = ip[i];
            show_octet(i);
        }
    } else {
        // Channel 4 has no address, so the buffers hold zeros; page_ptz_setting_field_adjust
        // returns for that channel before it would store them.
        for (int& o : g_state.octets)
            o = 0;
    }
}

// Redraws everything from the stored values of the current channel and reloads both edit buffers,
// so digits or octets not yet written to the channel are lost. The channel label counts from 1:
// channel 0 shows as 1. The enable switch is set for channels 0-3 only.
void page_ptz_setting_refresh() {
    ScreenSet& s = g_screen_set;
    const int ch = channel();
    if (s.ptz_setting_in_value_label)
        lv_label_set_text_fmt(s.ptz_setting_in_value_label, "%d", ch + 1);
    page_ptz_setting_ip_refresh();
    if (ch >= 0 && ch <= kPtzLastCameraChannel)
        ptz_set_checked(s.ptz_setting_enable_sw, camera_enable_get(ch) != 0);
    page_ptz_update_port_ui();
    ptz_speed_show();
}

void page_ptz_setting_refresh_if_shown() {
    if (setting_shown()) page_ptz_setting_refresh();
}

void page_ptz_setting_focused_field_clear() {
    g_state.focused_field = 0;
}

void page_ptz_setting_loaded() {
    ScreenSet& s = g_screen_set;
    // The group is emptied first so that the encoder cannot reach widgets of the screen before.
    // The order of adding is the order the encoder walks: channel, enable, speed, port digits,
    // octets, back. The port comes before the address here although its field numbers are higher.
    if (lv_group_t* grp = lv_group_get_default()) {
        lv_group_remove_all_objs(grp);
        lv_obj_t* order[] = {s.ptz_setting_in_minus_btn, s.ptz_setting_in_plus_btn,
                             s.ptz_setting_enable_btn, s.ptz_setting_speed_minus_btn,
                             s.ptz_setting_speed_plus_btn};
        for (lv_obj_t* o : order)
            if (o) lv_group_add_obj(grp, o);
        for (int i = 0; i < kPortDigits; ++i)
            if (port_button(i)) lv_group_add_obj(grp, port_button(i));
        for (int i = 0; i < 4; ++i)
            if (ip_button(i)) lv_group_add_obj(grp, ip_button(i));
        if (s.ptz_setting_back_btn) lv_group_add_obj(grp, s.ptz_setting_back_btn);
    }
    ptz_focus_styles();
    page_ptz_setting_refresh();
}

namespace {
// The channel must be stored before the refresh, because the refresh asks channel() which camera
// to show.
void channel_store(int ch) {
    camera_current_channel_store(ch);
    camera_channel_set(ch);
    page_ptz_setting_refresh();
}
}  // namespace

void page_ptz_setting_channel_prev() {
    const int ch = channel();
    // Stops at channel 0 instead of wrapping; a current channel outside 0-4 also ends at 0.
    channel_store(ch >= 1 && ch <= kPtzLastChannel ? ch - 1 : 0);
}

void page_ptz_setting_channel_next() {
    const int ch = channel();
    // Stops at the last channel, 4; a current channel outside 0-4 also ends there.
    channel_store(ch >= 0 && ch < kPtzLastChannel ? ch + 1 : kPtzLastChannel);
}

void page_ptz_setting_speed_down() {
    const int speed = camera_speed_get();
    // Speed 1 stays 1 and 2-18 go down by one, so 18 lands on the maximum of 17. Anything else, 0
    // or 19 for example, is brought to 17.
    camera_speed_store(speed == 1 ? 1 : (speed >= 2 && speed <= 18 ? speed - 1 : kPtzSpeedMax));
    ptz_speed_show();
    g_state.settings_changed = true;
}

void page_ptz_setting_speed_up() {
    const int speed = camera_speed_get();
    // Up to 16 the speed rises by one, 17-254 give 17, and from 255 on it starts again at 1.
    camera_speed_store(speed <= 16 ? speed + 1 : (speed <= 254 ? kPtzSpeedMax : 1));
    ptz_speed_show();
    g_state.settings_changed = true;
}

void page_ptz_setting_enable_toggle() {
    const int ch = channel();
    if (ch < 0 || ch > kPtzLastCameraChannel) return;
    camera_enable_set(ch, camera_enable_get(ch) ? 0 : 1);
    // The switch is set from the value read back, so it shows what the channel holds and not what
    // was asked for.
    ptz_set_checked(g_screen_set.ptz_setting_enable_sw, camera_enable_get(ch) != 0);
    g_state.settings_changed = true;
}

void page_ptz_setting_field_adjust(int key, int step) {
    page_calls_note("page_ptz_setting_field_adjust", key, step);
    const bool up = key == kKeyUp;
    const int field = focused_field();
    // Stored even when it is 0, so page_ptz_setting_focused_field does not go on reporting a field
    // that has lost the focus.
    g_state.focused_field = field;
    if (field >= 1 && field <= 4) {
        int& o = g_state.octets[field - 1];
        // The remainder of a negative number is negative in C++, hence the added 256. With a step
        // of 10, 250 up gives 260 and so 4; 3 down gives -7, then 249.
        o = ((o + (up ? step : -step)) % 256 + 256) % 256;
        show_octet(field - 1);
        g_state.settings_changed = true;
    } else if (field >= kFirstPortField) {
        char& d = g_state.digits[field - kFirstPortField];
        // A digit always moves by one, whatever the step, and wraps by itself without a carry: 9
        // up becomes 0 and the digit to its left stays.
        d = up ? (d >= '9' ? '0' : d + 1) : (d <= '0' ? '9' : d - 1);
        show_digit(field - kFirstPortField);
        g_state.settings_changed = true;
    }
    // With no field focused, a key ends here as long as nothing was changed on this screen. The
    // flag is never cleared, so after the first change such a key writes the buffers to the
    // channel again.
    if (field == 0 && !g_state.settings_changed) return;
    const int ch = channel();
    if (ch < 0 || ch > kPtzLastCameraChannel) return;  // channel 4 has no address fields
    uint8_t ip[4];
    for (int i = 0; i < 4; ++i)
        ip[i] = static_cast<uint8_t>(g_state.octets[i]);
    camera_ip_set(ch, ip);
    int port = 0;
    for (char d : g_state.digits)
        port = port * 10 + (d - '0');
    // The octets are already stored at this point, so a refused port does not hold back the
    // address. Raising the tens digit of 65535 gives 65545, which is refused, and the digits
    // return to 65535.
    if (port > kMaxPort)
        page_ptz_update_port_ui();  // refused: the stored port stays and shows again
    else
        camera_port_set(ch, static_cast<uint16_t>(port));
    soft_timer_start(save_later, kSaveDelayMs);
}

void page_ptz_setting_open_channel(int channel_number) {
    page_calls_note("page_ptz_setting_open_channel", channel_number);
    if (!setting_shown()) {
        ScreenSet* ui = &g_screen_set;
        bool leaving_kept = false;  // screens stay built
        load_screen_animated(ui, &ui->ptz_setting_scr, ui->ptz_setting_scr_del, &leaving_kept,
                             setup_screen_ptz_setting, LV_SCR_LOAD_ANIM_NONE, 0, 0, false, false);
    }
    // Checked after the screen has been loaded, so a number out of range still opens the screen,
    // on the channel that was current.
    if (channel_number < 0 || channel_number > kPtzLastChannel) return;  // only 0-4 exist
    camera_current_channel_store(channel_number);
    camera_channel_set(channel_number);
    page_ptz_setting_refresh_if_shown();
}
