/*
 * Lets the user type a width, height and refresh rate on a keypad, either as the custom output
 * format (mode 1) or as the EDID of one of two inputs (mode 0). The mode must be set before the
 * screen loads, because the load handler picks the layout and the source of the values by it. A
 * value button chooses a field and hands the focus group to the keypad; each digit or delete runs
 * the range check, which stores in-range numbers in the shared g_format. Enter then tests the
 * pixel clock and writes the EDID or requests the output change, whose outcome a timer may collect
 * later through a ticket.
 */
#include "panelui/gui/pages/page_custom_format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/time_util.h"
#include "panelui/devices/key_leds.h"
#include "panelui/engine/board_status.h"
#include "panelui/engine/engine_watch.h"
#include "panelui/engine/output_format.h"
#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_input.h"
#include "panelui/gui/pages/widget_state.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/mixer/board_status_link.h"
#include "panelui/video/edid.h"
#include "panelui/video/video_format.h"

namespace {

// Both limits are inclusive; caption is a lang_text id and digits is the most characters the entry
// field takes.
struct FieldLimit {
    int low, high, caption, digits;
};
// Rows are width, height and rate, the same order as g_format.values and value_btn, so one index
// serves all three.
constexpr FieldLimit kLimits[3] = {{800, 3840, 156, 4}, {600, 2160, 157, 4}, {25, 120, 158, 3}};

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kValueBg = 0x292929;
constexpr uint32_t kFocusGreen = 0x2FDA64;
constexpr lv_coord_t kValuesYOutput = 279;
constexpr lv_coord_t kValuesYEdid = 180;
// Both ends are included, which gives ten keys, one for each digit.
constexpr int kCustomKeyFirst = 11;
constexpr int kCustomKeyLast = 20;

constexpr uint32_t kOutcomePollMs = 100;
constexpr int kTextRecordingActive = 169;

// Shared by the event handlers, the timers and the public functions; it outlives a screen change.
CustomFormatPageState g_format;
// Non-null while a reset waits for its delay, which is how a second press is ignored.
lv_timer_t* g_reset_timer = nullptr;
// Polls the awaited format change's outcome; it runs while one is awaited, shown or not, so that
// an unanswered change is given up also after the screen was left.
lv_timer_t* g_outcome_timer = nullptr;

ScreenSet* format_ui() {
    return &g_screen_set;
}

using widget_state::show;

using widget_state::text;

void text_colour(lv_obj_t* o, uint32_t rgb) {
    if (o) lv_obj_set_style_text_color(o, lv_color_hex(rgb), LV_PART_MAIN);
}

// f must be 0 to 2, as it is not checked here. The pointers are read from the screen set on each
// call rather than kept.
lv_obj_t* value_btn(int f) {
    lv_obj_t* b[3] = {format_ui()->custom_format_width_btn, format_ui()->custom_format_height_btn,
                      format_ui()->custom_format_frequency_btn};
    return b[f];
}

lv_obj_t* digit_btn(int d) {
    ScreenSet* u = format_ui();
    lv_obj_t* b[10] = {u->custom_format_key_0_btn, u->custom_format_key_1_btn,
                       u->custom_format_key_2_btn, u->custom_format_key_3_btn,
                       u->custom_format_key_4_btn, u->custom_format_key_5_btn,
                       u->custom_format_key_6_btn, u->custom_format_key_7_btn,
                       u->custom_format_key_8_btn, u->custom_format_key_9_btn};
    return b[d];
}

// Gives -1 for a null button or one that is not a digit key, so digit 0 stays distinct from no
// match.
int digit_of(lv_obj_t* btn) {
    for (int d = 0; d < 10; ++d)
        if (btn && digit_btn(d) == btn) return d;
    return -1;
}

// Shares one label between range errors, refusals and success; an empty text clears it.
void message(const char* t, uint32_t rgb) {
    text(format_ui()->custom_format_range_label, t);
    text_colour(format_ui()->custom_format_range_label, rgb);
}

void entry_colour(uint32_t rgb) {
    text_colour(format_ui()->custom_format_value_ta, rgb);
    text_colour(format_ui()->custom_format_field_label, rgb);
}

void value_labels() {
    lv_obj_t* labels[3] = {format_ui()->custom_format_width_btn_label,
                           format_ui()->custom_format_height_btn_label,
                           format_ui()->custom_format_frequency_btn_label};
    char t[16];
    for (int f = 0; f < 3; ++f) {
        std::snprintf(t, sizeof t, "%d", g_format.values[f]);
        text(labels[f], t);
    }
}

// Drops earlier states and the selected look first, then sets normal and focused styles anew, so
// that a highlight from typing does not stay on a button.
void value_buttons_restyle() {
    for (int f = 0; f < 3; ++f) {
        lv_obj_t* b = value_btn(f);
        if (!b) continue;
        gui_state_clear(b);
        lv_obj_set_style_text_color(b, lv_color_hex(kWhite), LV_PART_MAIN | LV_STATE_DEFAULT);
        lv_obj_set_style_bg_color(b, lv_color_hex(kValueBg), LV_PART_MAIN | LV_STATE_DEFAULT);
        const lv_style_selector_t focused = LV_PART_MAIN | LV_STATE_FOCUSED;
        lv_obj_set_style_bg_color(b, lv_color_hex(kValueBg), focused);
        lv_obj_set_style_text_color(b, lv_color_hex(kFocusGreen), focused);
        lv_obj_set_style_border_opa(b, LV_OPA_COVER, focused);
        lv_obj_set_style_border_side(b, LV_BORDER_SIDE_FULL, focused);
        // Draws the border after the button's children, so they cannot cover it.
        lv_obj_set_style_border_post(b, true, focused);
    }
}

// Rebuilds the default focus group in array order, which is also the order of key navigation. Null
// and hidden objects are skipped, so callers can pass null to leave one out, and visibility must
// be settled before the call.
void group_set(lv_obj_t* const* objs, int count) {
    lv_group_t* grp = lv_group_get_default();
    if (!grp) return;
    lv_group_remove_all_objs(grp);
    lv_obj_t* first = nullptr;
    for (int i = 0; i < count; ++i) {
        if (!objs[i] || !obj_is_visible(objs[i])) continue;
        lv_group_add_obj(grp, objs[i]);
        if (!first) first = objs[i];
    }
    if (first) lv_group_focus_obj(first);
}

// Chooses field f: its caption and text in the entry field, its digit limit.
void field_choose(int f) {
    // An index outside 0 to 2 falls back to width.
    if (f < 0 || f > 2) f = 0;
    const FieldLimit& lim = kLimits[f];
    text(format_ui()->custom_format_field_label, lang_text(lim.caption));
    if (lv_obj_t* ta = format_ui()->custom_format_value_ta) {
        // The limit must come before the text: with the rate field's limit of 3 still in force,
        // the text area would cut 1920 to 192.
        lv_textarea_set_max_length(ta, static_cast<uint32_t>(lim.digits));
        char t[16];
        std::snprintf(t, sizeof t, "%d", g_format.values[f]);
        // Set before the text because changing a text area's text sends its value-changed event at
        // once.
        g_format.field = f;
        lv_textarea_set_text(ta, t);
    }
    // Repeated outside the branch so that the choice is also kept when there is no entry field.
    g_format.field = f;
    entry_colour(kWhite);
    message("", kWhite);
}

// Enter comes first in the key list and so gets the focus. With edited at 0, pressing it straight
// away just leaves typing.
void typing_start(int f) {
    if (f < 0 || f > 2) f = 0;
    field_choose(f);
    value_buttons_restyle();
    gui_style_selected(value_btn(f));
    ScreenSet* u = format_ui();
    lv_obj_t* keys[] = {u->custom_format_enter_btn,
                        digit_btn(1),
                        digit_btn(2),
                        digit_btn(3),
                        digit_btn(4),
                        digit_btn(5),
                        digit_btn(6),
                        digit_btn(7),
                        digit_btn(8),
                        digit_btn(9),
                        digit_btn(0),
                        u->custom_format_del_btn};
    group_set(keys, 12);
    g_format.typing = 1;
    // Cleared last; key_event sets it again after its own call here, once a key has really changed
    // the text.
    g_format.edited = 0;
}

// Brings back the main focus group, then the focus to the widget last used. A keypad key is no
// longer in a group by then, so LVGL ignores that request and the first member keeps the focus.
void typing_end() {
    value_buttons_restyle();
    page_custom_format_init_main_group();
    // The remembered object may have been deleted along with its screen, so it is checked before
    // use.
    if (g_format.last_target && lv_obj_is_valid(g_format.last_target))
        lv_group_focus_obj(g_format.last_target);
    g_format.typing = 0;
    g_format.edited = 0;
}

// Reads the entry field into the current field's value when it is in range.
bool check() {
    const FieldLimit& lim = kLimits[g_format.field];
    const char* t = format_ui()->custom_format_value_ta
                        ? lv_textarea_get_text(format_ui()->custom_format_value_ta)
                        : "";
    if (t[0] == '0') ++t;
    // An empty field reads as 0, which is below each lower limit, so deleting the last digit gives
    // the range message.
    const long n = std::strtol(t, nullptr, 10);
    // Typing 1920 as the width fails at 1, 19 and 192, shown in red with [800~3840], and passes at
    // 1920. Until then the stored value keeps the last number that was in range.
    if (n >= lim.low && n <= lim.high) {
        g_format.values[g_format.field] = static_cast<uint16_t>(n);
        message("", kWhite);
        entry_colour(kWhite);
        value_labels();
        return true;
    }
    char m[96];
    std::snprintf(m, sizeof m, "%s[%d~%d]", lang_text(159), lim.low, lim.high);
    message(m, kRed);
    entry_colour(kRed);
    return false;
}

void edid_read() {
    int w = 0, h = 0, r = 0;
    edid_get(g_format.port, &w, &h, &r);
    g_format.values[0] = static_cast<uint16_t>(w);
    g_format.values[1] = static_cast<uint16_t>(h);
    g_format.values[2] = static_cast<uint16_t>(r);
    char t[64];
    // Ports count from 0 but the title counts from 1, so port 0 shows as IN 1.
    std::snprintf(t, sizeof t, "IN %d %s", g_format.port + 1, lang_text(155));
    text(format_ui()->custom_format_title_label, t);
    value_labels();
    // Clears the typing flags without rebuilding the focus group; a caller that leaves the keypad
    // must do that itself.
    page_custom_format_typing_clear();
    field_choose(0);
}

// Takes the state from the output and not from the switch, so a request that did not take effect
// flips the switch back.
void enable_switch_show() {
    page_custom_format_enable_switch_set(output_format_is_custom() ? 1 : 0);
}

// The mode is part of the test because the same screen also edits input EDIDs, where an output
// result would be out of place.
bool page_shown() {
    return format_ui()->custom_format_scr && lv_scr_act() == format_ui()->custom_format_scr &&
           g_format.mode == 1;
}

// After a refusal: the fields show what the output runs, the reason in red.
void refusal_show(const std::string& reason) {
    const int id = output_format_id_get();
    g_format.values[0] = static_cast<uint16_t>(video_format_width(id));
    g_format.values[1] = static_cast<uint16_t>(video_format_height(id));
    g_format.values[2] = static_cast<uint16_t>(video_format_rate(id));
    value_labels();
    field_choose(g_format.field);
    enable_switch_show();
    // Must come last, since field_choose clears the message. The recording refusal is translated;
    // other reasons appear as they were given.
    message(reason == kFormatRefusedRecording ? lang_text(kTextRecordingActive) : reason.c_str(),
            kRed);
}

void outcome_show(const FormatResult& r) {
    // A result that arrives after the user has left is dropped; the values are loaded again when
    // the screen next loads.
    if (!page_shown()) return;
    if (r.outcome == FormatOutcome::Done) {
        message(lang_text(161), kGreen);
        enable_switch_show();
    } else {
        refusal_show(r.msg);
    }
}

void outcome_timer_stop(lv_timer_t* timer) {
    lv_timer_del(timer);
    // Cleared only if it is this timer, so that stopping an older one does not lose track of a
    // newer one.
    if (g_outcome_timer == timer) g_outcome_timer = nullptr;
    g_format.awaited = 0;
}

void outcome_poll(lv_timer_t* timer) {
    // Ticket 0 means nothing is awaited, so the timer has no more work and deletes itself.
    if (g_format.awaited == 0) {
        outcome_timer_stop(timer);
        return;
    }
    // Past the answer limit the change is given up with a reason, and the result is then read
    // again below, so the same tick can report it.
    if (output_format_result(g_format.awaited).outcome == FormatOutcome::Pending &&
        elapsed_ms(g_format.awaited_since_ms, kFormatAnswerLimitMs))
        output_format_give_up(g_format.awaited,
                              engine_unanswered_reason(g_format.awaited_since_ms));
    const FormatResult r = output_format_result(g_format.awaited);
    if (r.outcome == FormatOutcome::Pending) return;
    // Stopped before the result is shown, which clears the ticket; r is a local copy and stays
    // usable.
    outcome_timer_stop(timer);
    outcome_show(r);
}

// The change is sent: its outcome decides the message.
void outcome_await(uint32_t ticket) {
    // A newer change replaces the ticket and restarts the time limit, while a timer already
    // running is kept. Only the latest change is therefore reported.
    g_format.awaited = ticket;
    g_format.awaited_since_ms = static_cast<uint32_t>(now_ms());
    message("", kWhite);
    if (!g_outcome_timer) g_outcome_timer = lv_timer_create(outcome_poll, kOutcomePollMs, nullptr);
}

// Has three endings: refused at once, done at once (ticket 0), or sent with a ticket whose outcome
// is polled.
void output_format_enter(int w, int h, int f) {
    const FormatChange change = output_custom_format_set(w, h, f);
    if (!change) {
        refusal_show(change.refusal);
        return;
    }
    enable_switch_show();
    if (change.ticket == 0) {
        message(lang_text(161), kGreen);
        return;
    }
    outcome_await(change.ticket);
}

void enter_key() {
    // Nothing was typed since the field was chosen, so Enter means leave the keypad and nothing is
    // sent.
    if (!g_format.edited) {
        typing_end();
        return;
    }
    if (!g_format.valid) return;  // the range message is already shown
    const int w = g_format.values[0], h = g_format.values[1], f = g_format.values[2];
    const uint32_t clock = custom_timing_pixel_clock(w, h, f);
    if (g_format.mode == 1)
        std::printf(
            "Enter custom output format set width =%d,height =%d,freq =%d,pixel_clk =%d\r\n", w, h,
            f, static_cast<int>(clock));
    else
        std::printf("Enter input edid width =%d,height =%d,freq =%d,pixel_clk =%d\r\n", w, h, f,
                    static_cast<int>(clock));
    // Fields that are each in range can still be too much together: 3840 x 2160 at 120 is about
    // 995 million visible pixels a second, above the 600 MHz named in the message.
    if (clock > kPixelClockMax) {
        char m[96];
        std::snprintf(m, sizeof m, "%s[%d Mhz]", lang_text(160), 600);
        message(m, kRed);
        return;
    }
    value_labels();
    if (g_format.mode == 1) {
        output_format_enter(w, h, f);
    } else {
        message(lang_text(161), kGreen);
        edid_custom_write(g_format.port, w, h, f);
    }
}

// Serves the digits, delete and Enter. It is attached for all event codes, hence the filter on
// clicks.
void key_event(lv_event_t* e) {
    if (lv_event_get_code(e) != LV_EVENT_CLICKED) return;
    lv_obj_t* target = lv_event_get_target(e);
    g_format.last_target = target;
    // A key pressed outside typing starts it on the current field. This must precede the edit,
    // because typing_start reloads the text and clears edited.
    if (!g_format.typing) typing_start(g_format.field);
    lv_obj_t* ta = format_ui()->custom_format_value_ta;
    if (target == format_ui()->custom_format_del_btn) {
        g_format.edited = 1;
        if (ta) lv_textarea_del_char(ta);
        g_format.valid = check() ? 1 : 0;
    } else if (target == format_ui()->custom_format_enter_btn) {
        enter_key();
    } else if (const int d = digit_of(target); d >= 0 && ta) {
        // A full field starts over: with 1920 shown the cursor is at 4, so pressing 3 leaves just
        // 3. A shorter text is extended instead: 60 in the rate field, limit 3, becomes 605 after
        // a 5 and fails the range check.
        if (lv_textarea_get_cursor_pos(ta) >= static_cast<uint32_t>(kLimits[g_format.field].digits))
            lv_textarea_set_text(ta, "");
        lv_textarea_add_char(ta, static_cast<uint32_t>('0' + d));
        g_format.valid = check() ? 1 : 0;
        g_format.edited = 1;
    }
}

// Focus alone shows the field's value and caption in the entry area; a click also starts typing.
void value_event(lv_event_t* e) {
    lv_obj_t* target = lv_event_get_target(e);
    int f = 0;
    for (int i = 0; i < 3; ++i)
        if (value_btn(i) == target) f = i;
    if (lv_event_get_code(e) == LV_EVENT_CLICKED) {
        g_format.last_target = target;
        typing_start(f);
    } else if (lv_event_get_code(e) == LV_EVENT_FOCUSED) {
        g_format.edited = 0;
        page_custom_format_field_choose_by_btn(target);
    }
}

void enable_row_event(lv_event_t* e) {
    if (lv_event_get_code(e) != LV_EVENT_CLICKED) return;
    g_format.last_target = lv_event_get_target(e);
    page_custom_format_custom_toggle();
    // Runs after last_target is set to the row, so the focus returns to the row.
    if (g_format.typing) typing_end();
}

void enable_switch_event(lv_event_t* e) {
    if (lv_event_get_code(e) != LV_EVENT_CLICKED) return;
    // LVGL has already flipped the switch when the click arrives, so its checked state is the one
    // the user wants.
    page_custom_format_custom_enable(
        lv_obj_has_state(lv_event_get_target(e), LV_STATE_CHECKED) ? 1 : 0);
}

void reset_async(void*) {
    delay_ms(kEdidResetDelayMs);  // lets the input take the default EDID before it is read back
    edid_read();
    // Follows edid_read, which would otherwise wipe the message when it chooses the first field.
    message(lang_text(161), kGreen);
    if (g_format.typing) {
        typing_end();
        if (format_ui()->custom_format_reset_imgbtn)
            lv_group_focus_obj(format_ui()->custom_format_reset_imgbtn);
    }
}

void reset_timer_cb(lv_timer_t*) {
    // LVGL deletes the timer itself after its single run, so the pointer is dropped here and a new
    // reset can be started.
    g_reset_timer = nullptr;
    ResetDefaultEDID(g_format.port);
    // Defers the read-back to a later pass of the LVGL timer handler, outside this callback.
    lv_async_call(reset_async, nullptr);
}

void reset_event(lv_event_t* e) {
    if (lv_event_get_code(e) != LV_EVENT_CLICKED) return;
    if (g_reset_timer) return;  // one reset at a time
    g_reset_timer = lv_timer_create(reset_timer_cb, kEdidResetDelayMs, nullptr);
    lv_timer_set_repeat_count(g_reset_timer, 1);
}

void arrow(lv_obj_t* target, int step) {
    g_format.last_target = target;
    // Restores the main group while the arrow is the last target; without it the arrow would be in
    // no group and could not take the focus below.
    if (g_format.typing) typing_end();
    // Wraps between the two ports: right goes 0, 1, 0 and left from 0 goes to 1.
    g_format.port = step > 0 ? (g_format.port + 1 > 1 ? 0 : g_format.port + 1)
                             : (g_format.port - 1 < 0 ? 1 : g_format.port - 1);
    edid_read();
    if (target) lv_group_focus_obj(target);
}

void key_leds(int colour) {
    for (int key = kCustomKeyFirst; key <= kCustomKeyLast; ++key)
        key_led_set_send(1, key, colour);
}

void screen_loaded() {
    // LVGL would add the same callback a second time, and each digit would then be typed twice.
    if (!g_format.events_bound) page_custom_format_event_init();
    ScreenSet* u = format_ui();
    value_buttons_restyle();
    if (lv_obj_t* r = u->custom_format_reset_imgbtn) {
        gui_style_focus_green(r);
        lv_obj_set_style_radius(r, 48, LV_PART_MAIN | LV_STATE_FOCUSED);
    }
    const bool output = g_format.mode == 1;
    // Output mode shows the enable row; EDID mode shows the port arrows and the reset button in
    // its stead, and moves the values up.
    show(u->custom_format_enable_cont, output);
    for (lv_obj_t* o : {u->custom_format_arrow_left_btn, u->custom_format_arrow_right_btn,
                        u->custom_format_arrow_left_img, u->custom_format_arrow_right_img,
                        u->custom_format_reset_imgbtn})
        show(o, !output);
    if (u->custom_format_values_cont)
        lv_obj_set_y(u->custom_format_values_cont, output ? kValuesYOutput : kValuesYEdid);
    if (output) {
        text(u->custom_format_title_label, lang_text(153));
        page_custom_format_values_reload();
        enable_switch_show();
    } else {
        const int input = page_input_current_input_get();
        // Input 1 opens on port 1 and any other current input on port 0.
        g_format.port = input == 1 ? 1 : 0;
        edid_read();
    }
    // Comes after the show and hide calls because hidden widgets are left out of the group.
    page_custom_format_init_main_group();
    // The CUSTOM keys type digits here: lit while the screen is shown (sent twice, as the board
    // may miss the first after a screen change).
    page_custom_format_key_leds(1);
    page_custom_format_key_leds(1);
}

}  // namespace

void page_custom_format_open(int mode) {
    // Set first: the choice of the screen being left, and later the load handler, depend on it.
    page_custom_format_mode_set(mode);
    ScreenSet* u = format_ui();
    bool* leaving = g_format.mode == 1 ? &u->output_scr_del : &u->input_scr_del;
    load_screen_animated(u, &u->custom_format_scr, u->custom_format_scr_del, leaving,
                         setup_screen_custom_format, LV_SCR_LOAD_ANIM_NONE, 0, 0, false, false);
}

// Returns to the output or input screen by mode. A change still awaited is not cancelled.
void page_custom_format_go_back() {
    ScreenSet* u = format_ui();
    if (g_format.mode == 1)
        load_screen_animated(u, &u->output_scr, u->output_scr_del, &u->custom_format_scr_del,
                             setup_screen_output, LV_SCR_LOAD_ANIM_NONE, 0, 0, false, false);
    else
        load_screen_animated(u, &u->input_scr, u->input_scr_del, &u->custom_format_scr_del,
                             setup_screen_input, LV_SCR_LOAD_ANIM_NONE, 0, 0, false, false);
}

void page_custom_format_shortkey(int key) {
    std::printf("shortkey key=%d\r\n", key);
    if (key < 0 || key > 9) return;
    // Keys 0 to 8 stand for digits 1 to 9 and key 9 for digit 0, so key 4 types a 5.
    lv_obj_t* b = digit_btn(key == 9 ? 0 : key + 1);
    if (!b) return;
    // Sends a click so that the hardware key takes the same path as a touch.
    lv_event_send(b, LV_EVENT_CLICKED, nullptr);
    // Focused after the click, since the click may start typing, which puts the digit in the group
    // and moves the focus to Enter.
    lv_group_focus_obj(b);
}

void page_custom_format_init_main_group() {
    std::printf("--%s----\r\n", __func__);
    ScreenSet* u = format_ui();
    for (lv_obj_t* o : {u->custom_format_enable_btn, u->custom_format_width_btn,
                        u->custom_format_height_btn, u->custom_format_frequency_btn})
        gui_state_clear(o);
    // Null keeps the enable row out in EDID mode; the reset button and arrows, hidden in output
    // mode, are dropped by group_set.
    lv_obj_t* members[] = {g_format.mode == 1 ? u->custom_format_enable_btn : nullptr,
                           u->custom_format_width_btn,
                           u->custom_format_height_btn,
                           u->custom_format_frequency_btn,
                           u->custom_format_reset_imgbtn,
                           u->custom_format_arrow_left_btn,
                           u->custom_format_arrow_right_btn,
                           u->custom_format_back_btn};
    group_set(members, 8);
}

void page_custom_format_screen_event(lv_event_t* e) {
    const lv_event_code_t code = lv_event_get_code(e);
    if (code == LV_EVENT_SCREEN_LOADED) screen_loaded();
    if (code == LV_EVENT_SCREEN_UNLOADED) page_custom_format_key_leds(0);
}

void page_custom_format_back_event(lv_event_t* e) {
    if (lv_event_get_code(e) == LV_EVENT_CLICKED) page_custom_format_go_back();
}

void page_custom_format_arrow_right_event(lv_event_t* e) {
    if (lv_event_get_code(e) == LV_EVENT_CLICKED) arrow(lv_event_get_target(e), 1);
}

void page_custom_format_arrow_left_event(lv_event_t* e) {
    if (lv_event_get_code(e) == LV_EVENT_CLICKED) arrow(lv_event_get_target(e), -1);
}

void page_custom_format_event_init() {
    ScreenSet* u = format_ui();
    for (int d = 0; d < 10; ++d)
        if (lv_obj_t* b = digit_btn(d)) lv_obj_add_event_cb(b, key_event, LV_EVENT_ALL, nullptr);
    for (lv_obj_t* b : {u->custom_format_del_btn, u->custom_format_enter_btn})
        if (b) lv_obj_add_event_cb(b, key_event, LV_EVENT_ALL, nullptr);
    for (int f = 0; f < 3; ++f)
        if (lv_obj_t* b = value_btn(f)) lv_obj_add_event_cb(b, value_event, LV_EVENT_ALL, nullptr);
    if (u->custom_format_reset_imgbtn)
        lv_obj_add_event_cb(u->custom_format_reset_imgbtn, reset_event, LV_EVENT_ALL, nullptr);
    if (u->custom_format_enable_btn)
        lv_obj_add_event_cb(u->custom_format_enable_btn, enable_row_event, LV_EVENT_ALL, nullptr);
    if (u->custom_format_enable_sw)
        lv_obj_add_event_cb(u->custom_format_enable_sw, enable_switch_event, LV_EVENT_ALL, nullptr);
    std::printf("page_custom_format_event_init\r");
    if (lv_obj_t* ta = u->custom_format_value_ta) {
        // With touch and click focus off, a tap cannot move the cursor, so digits go in at the end
        // of the text.
        lv_obj_clear_flag(ta, LV_OBJ_FLAG_CLICKABLE);
        lv_obj_clear_flag(ta, LV_OBJ_FLAG_CLICK_FOCUSABLE);
        lv_textarea_set_cursor_click_pos(ta, true);
    }
    g_format.events_bound = 1;
}

const CustomFormatPageState& page_custom_format_state() {
    return g_format;
}

void page_custom_format_key_leds(int on) {
    key_leds(on ? kLedWhite : kLedOff);
}

void page_custom_format_mode_set(int mode) {
    // Folds any number to 0 or 1, negatives included: 3 gives 1, 2 gives 0 and -1 gives 1.
    g_format.mode = ((mode % 2) + 2) % 2;
}

int page_custom_format_mode_get() {
    return g_format.mode;
}

void page_custom_format_enable_switch_set(int on) {
    widget_state::checked(format_ui()->custom_format_enable_sw, on != 0);
}

void page_custom_format_field_choose_by_btn(lv_obj_t* button) {
    // A null or unknown button chooses the width field.
    int f = 0;
    for (int i = 0; i < 3; ++i)
        if (button && value_btn(i) == button) f = i;
    field_choose(f);
}

// The output counterpart of edid_read: loads the stored custom format, ends any edit and shows the
// width first.
void page_custom_format_values_reload() {
    g_format.values[0] = static_cast<uint16_t>(custom_format_width_get());
    g_format.values[1] = static_cast<uint16_t>(custom_format_height_get());
    g_format.values[2] = static_cast<uint16_t>(custom_format_rate_get());
    value_labels();
    page_custom_format_typing_clear();
    field_choose(0);
}

void page_custom_format_typing_end() {
    typing_end();
}

void page_custom_format_custom_enable(int on) {
    output_custom_format_enable(on ? 1 : 0);
    // Shows what the output reports after the request, not what was asked for.
    enable_switch_show();
}

void page_custom_format_custom_toggle() {
    page_custom_format_custom_enable(output_format_is_custom() ? 0 : 1);
}

int page_custom_format_custom_is_on() {
    return output_format_is_custom() ? 1 : 0;
}

void page_custom_format_custom_show() {
    enable_switch_show();
}

// Changes the flags alone; unlike typing_end it leaves the focus group and button styles as they
// are.
void page_custom_format_typing_clear() {
    g_format.typing = 0;
    g_format.edited = 0;
}

void page_custom_format_valid_clear() {
    // After an edit, Enter does nothing until a digit or delete passes the range check again.
    g_format.valid = 0;
    message("", kWhite);
    entry_colour(kWhite);
}

void page_custom_format_reset() {
    g_format = CustomFormatPageState{};
    // Only the pointers are dropped; the LVGL timers themselves are not deleted here.
    g_reset_timer = nullptr;
    g_outcome_timer = nullptr;
}
