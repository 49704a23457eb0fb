/*
 * Runs the home screen's menu and status display from one shared state, g_home. Menu panels change
 * through page_main_menu_load_page, which shows the panel holding an item and highlights it, or
 * page_main_menu_go_pvw, which drops the highlight and closes both. The highlight outlives a visit
 * to another screen, so page_main_menu_loaded can reopen the menu where it was left. Window clicks
 * change the selection mask, and the borders are then worked out from it and the key LED colours.
 * Formats and indicator times are fetched from the mixer and engine and remembered here.
 */
#include "panelui/gui/pages/page_home.h"

#include <cstdio>

#include "panelui/engine/board_status.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/stream_session.h"
#include "panelui/gui/pages/gui_pages.h"
#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/page_hooks.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/mixer/board_status_link.h"

namespace {

constexpr int kInputs = 6;
constexpr int kWindows = 4;  // the windows whose selection drives a camera
// Has no case in page_pvw_input_window_border_refresh, so the border stays transparent.
constexpr int kColourNone = 10;
constexpr int kColourRed = 1;
constexpr int kColourYellow = 3;
constexpr int kColourGreen = 4;
constexpr int kColourBlue = 6;

struct HomeState {
    lv_obj_t* highlighted = nullptr;
    // Holds one bit at most, since a new selection replaces the mask: window 2 gives 4, no
    // selection gives 0.
    uint8_t window_mask = 0;
    // Colour last chosen for each input. The initial 0 is none of the kColour values, so the first
    // check redraws every border even without force.
    int border[kInputs] = {};
    std::string format_text[kInputs];
    uint32_t indicator_changes = 0;  // the indicators' changes drawn so far
    // Starting at -1 makes even a time of 0 seconds count as a change, so the label is written
    // once at the start.
    int64_t on_air_drawn = -1;       // the ON AIR seconds on the label, -1 before the first
    PvwTime ticker[2];               // record, stream
};
HomeState g_home;

ScreenSet* home_ui() {
    return &g_screen_set;
}

bool home_active() {
    lv_disp_t* d = lv_disp_get_default();
    return d && home_ui()->home_scr && lv_disp_get_scr_act(d) == home_ui()->home_scr;
}

// The nine menu buttons in ring order.
int menu_buttons(lv_obj_t** out) {
    ScreenSet* u = home_ui();
    // The order matters: page_main_menu_group_init adds the buttons to the focus group in this
    // sequence, and the encoder steps through it.
    lv_obj_t* b[] = {
        u->home_menu_input_imgbtn, u->home_menu_output_imgbtn, u->home_menu_audio_imgbtn,
        u->home_menu_views_imgbtn, u->home_menu_effect_imgbtn, u->home_menu_ptz_imgbtn,
        u->home_menu_pip_imgbtn,   u->home_menu_key_imgbtn,    u->home_menu_settings_imgbtn};
    for (int i = 0; i < 9; ++i)
        out[i] = b[i];
    return 9;
}

void pressed(lv_obj_t* btn, bool on) {
    if (!btn) return;
    if (on)
        lv_obj_add_state(btn, LV_STATE_PRESSED);
    else
        lv_obj_clear_state(btn, LV_STATE_PRESSED);
}

// Keeps a single remembered item pressed by releasing the previous one first. With null it only
// releases the old item and forgets it.
void highlight(lv_obj_t* item) {
    if (g_home.highlighted && g_home.highlighted != item) pressed(g_home.highlighted, false);
    g_home.highlighted = item;
    pressed(item, true);
}

void hide(lv_obj_t* obj, bool hidden) {
    if (!obj) return;
    if (hidden)
        lv_obj_add_flag(obj, LV_OBJ_FLAG_HIDDEN);
    else
        lv_obj_clear_flag(obj, LV_OBJ_FLAG_HIDDEN);
}

// Shows the item's panel before moving the focus there. A null item closes the menu and leaves the
// focus alone.
void load_and_focus(lv_obj_t* item) {
    page_main_menu_load_page(item);
    if (item) lv_group_focus_obj(item);
}

// The caller must pass 0-5; the index is not checked here. The same goes for format_label.
lv_obj_t* window(int input) {
    ScreenSet* u = home_ui();
    lv_obj_t* w[kInputs] = {u->home_in1_window_btn, u->home_in2_window_btn, u->home_in3_window_btn,
                            u->home_in4_window_btn, u->home_in5_window_btn, u->home_in6_window_btn};
    return w[input];
}

lv_obj_t* format_label(int input) {
    ScreenSet* u = home_ui();
    lv_obj_t* l[kInputs] = {u->home_in1_format_label, u->home_in2_format_label,
                            u->home_in3_format_label, u->home_in4_format_label,
                            u->home_in5_format_label, u->home_in6_format_label};
    return l[input];
}

void label_colour(lv_obj_t* label, uint32_t rgb) {
    if (label) lv_obj_set_style_text_color(label, lv_color_hex(rgb), 0);
}

void time_label(lv_obj_t* label, uint32_t h, uint32_t m, uint32_t s) {
    if (!label) return;
    // Three 32-bit numbers take at most 10 digits each, so with two colons and the terminator 33
    // bytes are enough and nothing is cut off.
    char t[100];
    std::snprintf(t, sizeof t, "%03u:%02u:%02u", h, m, s);
    lv_label_set_text(label, t);
    lv_obj_invalidate(label);
}

}  // namespace

void page_main_menu_group_init() {
    lv_group_t* g = lv_group_get_default();
    if (g) {
        lv_group_remove_all_objs(g);
        lv_obj_t* b[9];
        for (int i = 0, n = menu_buttons(b); i < n; ++i)
            if (b[i]) lv_group_add_obj(g, b[i]);
    }
    // The frame must be clickable to receive touches itself; the two bubble flags then hand its
    // events and gestures on to its parent, where they can be handled.
    if (lv_obj_t* frame = home_ui()->home_frame_cont) {
        lv_obj_add_flag(frame, LV_OBJ_FLAG_CLICKABLE);
        lv_obj_add_flag(frame, LV_OBJ_FLAG_EVENT_BUBBLE);
        lv_obj_add_flag(frame, LV_OBJ_FLAG_GESTURE_BUBBLE);
    }
}

bool page_main_menu_page1_is_shown() {
    return home_active() && obj_is_visible(home_ui()->home_menu_1_cont);
}

bool page_main_menu_page2_is_shown() {
    return home_active() && obj_is_visible(home_ui()->home_menu_2_cont);
}

// Also false while another screen is shown, so false alone does not mean that a panel is open.
bool page_main_menu_is_closed() {
    return home_active() && !obj_is_visible(home_ui()->home_menu_1_cont) &&
           !obj_is_visible(home_ui()->home_menu_2_cont);
}

// The highlight is dropped before the screen check. When another screen is shown, this only starts
// loading the home screen; page_main_menu_loaded then finds no highlight, comes back here and
// hides the panels.
void page_main_menu_go_pvw() {
    pressed(g_home.highlighted, false);
    g_home.highlighted = nullptr;
    lv_disp_t* d = lv_disp_get_default();
    if (!d || !home_ui()->home_scr) return;
    if (!home_active()) {
        lv_scr_load_anim(home_ui()->home_scr, LV_SCR_LOAD_ANIM_NONE, 0, 0, false);
        return;
    }
    hide(home_ui()->home_menu_1_cont, true);
    hide(home_ui()->home_menu_2_cont, true);
}

void page_pvw_page_load() {
    page_main_menu_go_pvw();
}

void page_main_menu_load_page(lv_obj_t* item) {
    if (!item) {
        std::printf("--%s---go to pvw page\r\n", "page_main_menu_load_page");
        page_main_menu_go_pvw();
        return;
    }
    // Both panels are hidden before the item's parent is shown, so one panel at most is open. The
    // item must be a direct child of its panel, because just that one parent is unhidden.
    hide(home_ui()->home_menu_1_cont, true);
    hide(home_ui()->home_menu_2_cont, true);
    hide(lv_obj_get_parent(item), false);
    highlight(item);
}

void page_main_menu_key_menu(int type) {
    if (type == 0) page_main_menu_go_pvw();
    if (type == 1) page_main_menu_load_page(home_ui()->home_menu_input_imgbtn);
    if (type == 2) page_main_menu_load_page(home_ui()->home_menu_pip_imgbtn);
}

// Inside a panel the group moves the focus. At a panel's edge the neighbour sits on the hidden
// panel, so the panels are swapped explicitly: backwards from INPUT goes to SETTINGS and from PIP
// to PTZ, and forwards the same two steps are reversed. With the menu closed, turning does nothing
// here.
void page_main_menu_encoder(int direction) {
    if (!home_active() || page_main_menu_is_closed()) return;
    lv_group_t* g = lv_group_get_default();
    if (!g) return;
    ScreenSet* u = home_ui();
    lv_obj_t* f = lv_group_get_focused(g);
    if (direction == 1) {
        if (f == u->home_menu_input_imgbtn) return load_and_focus(u->home_menu_settings_imgbtn);
        if (f == u->home_menu_pip_imgbtn) return load_and_focus(u->home_menu_ptz_imgbtn);
        lv_group_focus_prev(g);
    } else {
        if (f == u->home_menu_ptz_imgbtn) return load_and_focus(u->home_menu_pip_imgbtn);
        if (f == u->home_menu_settings_imgbtn) return load_and_focus(u->home_menu_input_imgbtn);
        lv_group_focus_next(g);
    }
    // The focus has already moved, so the highlight follows whatever the group now reports; the
    // edge cases returned earlier because loading the panel highlighted their item.
    highlight(lv_group_get_focused(g));
}

void page_main_menu_btn_event(lv_event_t* e) {
    if (lv_event_get_code(e) == LV_EVENT_CLICKED) highlight(lv_event_get_target(e));
}

// The else matters: loading PIP makes panel 2 visible, so a second independent test would swap
// straight back to panel 1.
void page_main_menu_swipe() {
    if (page_main_menu_page1_is_shown())
        page_main_menu_load_page(home_ui()->home_menu_pip_imgbtn);
    else if (page_main_menu_page2_is_shown())
        page_main_menu_load_page(home_ui()->home_menu_input_imgbtn);
}

void page_main_menu_loaded() {
    std::printf("--%s---\r\n", "page_main_menu_loaded");
    if (!home_active()) return;
    std::printf("--%s---\r\n", "page_main_menu_loaded");
    // Forced, so each border is applied to its widget even when the stored colour has not changed.
    page_pvw_input_window_border_check(1);
    page_pvw_input_formats_refresh();
    page_main_menu_group_init();
    // Rebuilding the group above loses the old focus, so the remembered item is focused again once
    // its panel is open. Without an item, the load closes the menu.
    lv_obj_t* item = g_home.highlighted;
    page_main_menu_load_page(item);
    if (item) lv_group_focus_obj(item);
}

void page_main_menu_unloaded() {
    if (g_home.highlighted && g_home.highlighted == home_ui()->home_menu_input_imgbtn)
        std::printf("--%s---\r\n", "page_main_menu_unloaded");
}

lv_obj_t* page_main_menu_highlighted() {
    return g_home.highlighted;
}

void page_pvw_rec_indicator_on() {
    label_colour(home_ui()->home_rec_label, 0xFF0000);
}
void page_pvw_rec_indicator_off() {
    label_colour(home_ui()->home_rec_label, 0xFFFFFF);
}
void page_pvw_onair_indicator_on() {
    label_colour(home_ui()->home_onair_label, 0xFF0000);
}
void page_pvw_onair_indicator_off() {
    label_colour(home_ui()->home_onair_label, 0xFFFFFF);
}

void page_pvw_rec_time_set(uint32_t hours, uint32_t minutes, uint32_t seconds) {
    time_label(home_ui()->home_rec_time_label, hours, minutes, seconds);
}

void page_pvw_stream_time_set(uint32_t hours, uint32_t minutes, uint32_t seconds) {
    time_label(home_ui()->home_onair_time_label, hours, minutes, seconds);
}

// Cheap enough for every GUI step: the labels and record time are redrawn only when the change
// counter moves, and the ON AIR time only when its number of seconds differs from the one drawn.
void page_pvw_indicators_show() {
    const IndicatorShown& shown = indicators_shown();
    if (shown.changes != g_home.indicator_changes) {
        g_home.indicator_changes = shown.changes;
        shown.rec_label ? page_pvw_rec_indicator_on() : page_pvw_rec_indicator_off();
        shown.on_air_label ? page_pvw_onair_indicator_on() : page_pvw_onair_indicator_off();
        page_pvw_rec_time_set(shown.rec_time[0], shown.rec_time[1], shown.rec_time[2]);
    }
    // ON AIR counts the engine's running time of its push whenever the switch is on and the engine
    // pushes, also while the indicator blinks: the engine's one clock of the push, which a push-on
    // repeated during the push does not start again.
    int64_t seconds =
        int64_t{shown.on_air_time[0]} * 3600 + shown.on_air_time[1] * 60 + shown.on_air_time[2];
    if (stream_state_get() != IndicatorState::Off && stream_session_pushing())
        seconds = stream_session_push_seconds();
    if (seconds == g_home.on_air_drawn) return;
    g_home.on_air_drawn = seconds;
    // Splits the total back into fields: 3725 seconds become 1 hour, 3725 / 60 % 60 = 2 minutes
    // and 5 seconds, shown as 001:02:05.
    const auto s = static_cast<uint32_t>(seconds);
    page_pvw_stream_time_set(s / 3600, s / 60 % 60, s % 60);
}

void page_pvw_input_format_set(int input, const char* text) {
    if (input < 0 || input >= kInputs || !home_active()) return;
    if (lv_obj_t* l = format_label(input)) {
        lv_label_set_text(l, text ? text : "");
        lv_obj_invalidate(l);
    }
    // The first two inputs each have two connectors, so their name depends on the port type and is
    // renewed along with the format: type 0 names HDMI 1 or HDMI 3, any other type HDMI 2 or HDMI
    // 4.
    if (input == 0 && home_ui()->home_in1_name_label)
        lv_label_set_text(home_ui()->home_in1_name_label,
                          input_port_type_get(0) == 0 ? "HDMI 1" : "HDMI 2");
    if (input == 1 && home_ui()->home_in2_name_label)
        lv_label_set_text(home_ui()->home_in2_name_label,
                          input_port_type_get(1) == 0 ? "HDMI 3" : "HDMI 4");
}

void page_pvw_input_format_refresh(int input) {
    if (input < 0 || input >= kInputs) return;
    // Stored before drawing, because page_pvw_input_format_set does nothing while another screen
    // is shown; the text can still be read through page_pvw_input_format_label.
    g_home.format_text[input] = input_format_text(input);
    page_pvw_input_format_set(input, g_home.format_text[input].c_str());
}

std::string page_pvw_input_format_label(int input) {
    return input >= 0 && input < kInputs ? g_home.format_text[input] : std::string();
}

void page_pvw_input_format_labels_clear() {
    for (auto& t : g_home.format_text)
        t.clear();
}

void page_pvw_input_formats_refresh() {
    for (int i = 0; i < kInputs; ++i)
        page_pvw_input_format_refresh(i);
}

// Switching off clears the whole mask whatever the index. Switching on replaces the selection, and
// an index outside 0-3 leaves it as it was.
void page_pvw_window_sel_set(int index, int on) {
    if (!on)
        g_home.window_mask = 0;
    else if (index >= 0 && index < kWindows)
        g_home.window_mask = static_cast<uint8_t>(1 << index);
}

int page_pvw_window_sel_get() {
    return g_home.window_mask;
}

bool page_pvw_window_selected() {
    return home_active() && g_home.window_mask != 0;
}

bool page_pvw_no_window_selected() {
    return home_active() && g_home.window_mask == 0;
}

void page_pvw_window_event(lv_event_t* e) {
    if (lv_event_get_code(e) == LV_EVENT_CLICKED) page_pvw_window_click(lv_event_get_target(e));
}

void page_pvw_window_click(lv_obj_t* w) {
    // While the keypad lock check reports true, a click changes neither the selection nor the
    // camera.
    if (page_hooks().keypad_lock_check()) return;
    for (int i = 0; i < kInputs; ++i) {
        if (!w || window(i) != w) continue;
        if (i < kWindows) {
            // A click on the selected window clears it, and one on another window moves the
            // selection: with mask 4, window 2 gives 0 and window 1 gives 2. The camera hook below
            // is called in both cases.
            g_home.window_mask = (g_home.window_mask & (1 << i)) ? 0 : static_cast<uint8_t>(1 << i);
            page_hooks().ptz_camera_select_by_input(i);
        } else {
            // Windows 4 and 5 cannot be selected; clicking either drops the selection and passes 4
            // to the camera hook.
            g_home.window_mask = 0;
            page_hooks().ptz_camera_select_by_input(4);
        }
        // Run after the mask has changed, so the yellow border moves at once; borders whose colour
        // stays the same are not redrawn.
        page_pvw_input_window_border_check(0);
        return;
    }
}

// Later tests override earlier ones: green or blue from the first LED query gives way to red from
// the second, and yellow for the selected window beats both. A selected input whose second query
// reports red is therefore drawn yellow.
void page_pvw_input_window_border_check(int force) {
    for (int input = 0; input < kInputs; ++input) {
        int colour = kColourNone;
        const int pvw = page_hooks().input_key_led_color_get(0, input);
        if (pvw == kColourGreen || pvw == kColourBlue) colour = pvw;
        if (page_hooks().input_key_led_color_get(1, input) == kColourRed) colour = kColourRed;
        if (input < kWindows && (g_home.window_mask & (1 << input))) colour = kColourYellow;
        std::printf("--%s--inport=%d-color=%d\r\n", "page_pvw_input_window_border_check", input,
                    colour);
        if (force || colour != g_home.border[input]) {
            g_home.border[input] = colour;
            page_pvw_input_window_border_refresh(input);
        }
    }
}

void page_pvw_input_window_border_refresh(int input) {
    if (input < 0 || input >= kInputs) return;
    const int colour = g_home.border[input];
    std::printf("--%s--inport=%d-color=%d\r\n", "page_pvw_input_window_border_refresh", input,
                colour);
    lv_obj_t* w = window(input);
    if (!w) return;
    // Made transparent first, so a colour without a case returns below with the old border already
    // gone.
    lv_obj_set_style_border_opa(w, LV_OPA_TRANSP, 0);
    uint32_t rgb = 0;
    switch (colour) {
        case kColourRed:
            rgb = 0xFF0000;
            break;
        case kColourYellow:
            rgb = 0xFFFF00;
            break;
        case kColourGreen:
            rgb = 0x00FF00;
            break;
        case kColourBlue:
            rgb = 0x0000FF;
            break;
        default:
            return;
    }
    lv_obj_set_style_border_opa(w, LV_OPA_COVER, 0);
    lv_obj_set_style_border_color(w, lv_color_hex(rgb), 0);
}

// Gives 0 for an input outside 0-5 and also before the first border check.
int page_pvw_input_window_border_colour(int input) {
    return input >= 0 && input < kInputs ? g_home.border[input] : 0;
}

// Sends the click as an ordinary event, so the focused object's own callbacks handle it as they
// would a touch. Without a group or a focused object nothing is sent.
void page_main_menu_focused_click() {
    lv_group_t* g = lv_group_get_default();
    if (lv_obj_t* f = g ? lv_group_get_focused(g) : nullptr)
        lv_event_send(f, LV_EVENT_CLICKED, nullptr);
}

void page_main_menu_item_highlight(lv_obj_t* item) {
    if (item) highlight(item);
}

void page_main_menu_gesture_top_event() {
    if (page_main_menu_is_closed()) {
        std::printf("--111111%s---\r\n", "page_main_menu_gesture_top_event");
        page_main_menu_load_page(home_ui()->home_menu_input_imgbtn);
    } else {
        std::printf("--222222%s---\r\n", "page_main_menu_gesture_top_event");
        page_main_menu_go_pvw();
    }
}

bool page_pvw_window_sel_test(int index) {
    return index >= 0 && index < kWindows && (g_home.window_mask & (1 << index)) != 0;
}

// Each ticker keeps its own time in g_home, apart from the indicator times. An inactive call adds
// nothing and resets nothing; it redraws the stopped time with a white label.
void page_pvw_time_tick(PvwTicker which, bool active) {
    const bool record = which == PvwTicker::Record;
    PvwTime& t = g_home.ticker[record ? 0 : 1];
    // Each field carries into the next on reaching its limit, so one active call at 23:59:59 leads
    // to 000:00:00.
    if (active && ++t.seconds == 60) {
        t.seconds = 0;
        if (++t.minutes == 60) {
            t.minutes = 0;
            if (++t.hours == 24) t.hours = 0;
        }
    }
    label_colour(record ? home_ui()->home_rec_label : home_ui()->home_onair_label,
                 active ? 0xFF0000 : 0xFFFFFF);
    time_label(record ? home_ui()->home_rec_time_label : home_ui()->home_onair_time_label, t.hours,
               t.minutes, t.seconds);
}

PvwTime page_pvw_ticker_time(PvwTicker which) {
    return g_home.ticker[which == PvwTicker::Record ? 0 : 1];
}

// Only the stored state is replaced and no widget is touched, so a button still drawn as pressed
// stays that way and its pointer is simply forgotten.
void page_home_reset() {
    g_home = HomeState{};
}
