/*
 * Decides what a key event does from its state, its code and the screen shown. panel_key_dispatch
 * takes the GUI mutex and walks kRules from the top; the first rule that fits runs its action, and
 * the result tells the caller whether the event is used up. key_release_action is the way to the
 * mixer actions: a press arms the key, a release runs panel_key_action if it is still armed, and a
 * long press disarms it. The conditions and actions are small functions so that the table can name
 * them.
 */
#include "panelui/panel/key_dispatch.h"

#include <cstdio>
#include <mutex>

#include "panelui/gui/pages/pages.h"
#include "panelui/panel/key_actions.h"
#include "panelui/panel/panel_screens.h"
#include "panelui/runtime/startup_clock.h"

namespace {

constexpr uint32_t P = KEY_STATE_PRESSED;
constexpr uint32_t R = KEY_STATE_PRESSED_UP;
// The states are bits, so one rule can name several and is matched with a plain AND.
constexpr uint32_t HELD = KEY_STATE_REPEAT | KEY_STATE_LONG_PRESSED | KEY_STATE_LONG_PRESSED_REPEAT;
constexpr uint32_t ALL = P | R | HELD;

constexpr int kKeyRecord = 69, kKeyOnAir = 71, kKeyEnterFocus = 72, kKeyRockeyEnter = 74;
constexpr int kKeyUp = 75, kKeyDown = 76, kKeyCustom1 = 11, kKeyCustom10 = 20;

PanelScreens& S() {
    return panel_screens();
}
bool on(lv_obj_t* screen) {
    return panel_screen_active(screen);
}

// Screen conditions of the rules.
bool ptz() {
    return on(S().ptz);
}
bool ptz_any() {
    return on(S().ptz) || on(S().ptz_setting);
}
bool home() {
    return on(S().home);
}
bool home_window_selected() {
    return home() && page_pvw_window_sel_get() != 0;
}
// The counterpart of home_window_selected: on the home screen exactly one of the two holds, which
// decides whether UP/DOWN and the rocker drive the camera or the PIP layer.
bool home_no_window_selected() {
    return home() && page_pvw_window_sel_get() == 0;
}
bool ptz_or_window() {
    return ptz() || home_window_selected();
}
bool ptz_any_or_window() {
    return ptz_any() || home_window_selected();
}
// Wider than ptz_or_window: a selected preview window counts on whatever screen is shown. It
// serves releases, which must get through after the panel has left the home screen.
bool ptz_or_selection() {
    return ptz() || page_pvw_window_sel_get() != 0;
}
bool ptz_any_or_selection() {
    return ptz_any() || page_pvw_window_sel_get() != 0;
}
bool ptz_setting() {
    return on(S().ptz_setting);
}
// A release reaches the PTZ page wherever the panel has gone while a move it started runs.
bool ptz_any_or_window_or_moving() {
    return ptz_any_or_window() || page_ptz_page_moving();
}
bool ptz_any_or_selection_or_moving() {
    return ptz_any_or_selection() || page_ptz_page_moving();
}
bool time_panel() {
    return page_setting_time_panel_is_shown();
}
bool pip_screens() {
    return on(S().pip) || on(S().pip_adjust);
}
bool audio_mixer() {
    return on(S().audio);
}
// Two places can move the logo: the input screen with its position panel open, and the image
// library with its foreground part active.
bool logo_position() {
    return (on(S().input) && page_input_position_is_shown()) ||
           (on(S().img_lib) && page_img_lib_fore_is_active());
}
bool chroma() {
    return on(S().chroma_key);
}
bool custom_format() {
    return on(S().custom_format);
}
bool home_menu_1() {
    return home() && page_main_menu_page1_is_shown();
}
bool home_menu_2() {
    return home() && page_main_menu_page2_is_shown();
}
// Screens that MENU leaves straight for home. The PTZ settings are not among them, since they go
// back to the PTZ screen first.
bool to_home_screens() {
    return on(S().views) || on(S().effect) || on(S().ptz) || on(S().chroma_key) || on(S().input);
}
bool input_children() {
    return on(S().img_lib) || on(S().ndi_decoder);
}
bool audio_advanced() {
    return on(S().audio_advanced);
}
// Narrower than audio_effect, so its rule has to come first: MENU closes the item panel, and only
// the next MENU leaves the screen.
bool audio_effect_item() {
    return on(S().audio_effect) && page_audio_effect_item_panel_is_shown();
}
bool audio_effect() {
    return on(S().audio_effect);
}
// Its rule stands before the one for output, so an open subpanel goes back to the menu instead of
// home.
bool output_sub() {
    return on(S().output) && page_output_subpanel_is_shown();
}
bool output() {
    return on(S().output);
}
bool record_config_menu() {
    return on(S().record_config) && page_record_config_menu_is_shown();
}
bool record_config() {
    return on(S().record_config);
}
// Tested before setting for the same reason: the detail closes first, then the screen.
bool setting_detail() {
    return on(S().setting) && page_setting_detail_is_shown();
}
bool setting() {
    return on(S().setting);
}
bool pip_adjust() {
    return on(S().pip_adjust);
}

// The amount of a held UP/DOWN key and of the rocker, from the event's state (the board's own
// step is not used for them).
int amount(const PanelKeyEvent& e, bool rocker) {
    // A fresh press moves by 1. Holding speeds it up: repeats give 1 for UP/DOWN but 10 for the
    // rocker, then both get 60 at the long press and 100 for each repeat after it.
    switch (e.key_state) {
        case KEY_STATE_REPEAT:
            return rocker ? 10 : 1;
        case KEY_STATE_LONG_PRESSED:
            return 60;
        case KEY_STATE_LONG_PRESSED_REPEAT:
            return 100;
        default:
            return 1;
    }
}
bool up(const PanelKeyEvent& e) {
    return e.key_value == kKeyUp;
}
int rocker_dir(const PanelKeyEvent& e) {
    // The result indexes tables of four functions with no check, so only rules limited to the four
    // rocker codes may run an action that uses it.
    return static_cast<int>(e.key_value) - kKeyRockerUp;  // 0 up, 1 down, 2 left, 3 right
}

void encoder_event_set(uint32_t key, uint32_t state, uint32_t step) {
    // The GUI mutex is held by the dispatch.
    encoder_pending_set(PendingEncoderEvent{key, state, step});
}

// Actions of the rules.
using Run = void (*)(const PanelKeyEvent&);

void custom_digit(const PanelKeyEvent& e) {
    panel_key_custom_digit(static_cast<int>(e.key_value));
}
void record_toggle(const PanelKeyEvent&) {
    panel_key_record_toggle();
}
void stream_toggle(const PanelKeyEvent&) {
    panel_key_stream_toggle();
}
void auto_focus(const PanelKeyEvent&) {
    page_ptz_auto_focus_toggle();
}
void load_ptz(const PanelKeyEvent&) {
    panel_screen_load(S().ptz);
}
void speed_step(const PanelKeyEvent&) {
    page_ptz_speed_step();
}
void enter(const PanelKeyEvent& e) {
    // Indexed by the state value itself, which is why the names stand at 1, 4 and 8 with blanks
    // between. The long-press repeat is printed by its own branch and a plain press prints
    // nothing, so neither reaches the table.
    static constexpr const char* kNames[] = {
        "", "KEY_STATE_PRESSED_UP",  "", "", "KEY_STATE_REPEAT", "", "",
        "", "KEY_STATE_LONG_PRESSED"};
    // A plain press or release counts as one step; held states pass on the board's step.
    const uint32_t step = e.key_state == P || e.key_state == R ? 1 : e.key_step;
    encoder_event_set(kKeyEnter, e.key_state, step);
    if (e.key_state == KEY_STATE_LONG_PRESSED_REPEAT)
        std::printf("KEY_ENTER_MAIN:KEY_STATE_LONG_PRESSED_REPEAT\r\n");
    else if (e.key_state != P)
        std::printf("KEY_ENTER_MAIN:%s\r\n", kNames[e.key_state]);
}
void encoder_turn(const PanelKeyEvent& e) {
    encoder_event_set(e.key_value, P, e.key_step);
}
void zoom(const PanelKeyEvent& e) {
    up(e) ? page_ptz_zoom_tele_event() : page_ptz_zoom_wide_event();
}
void ptz_field(const PanelKeyEvent& e) {
    // Reduces the amount to two speeds: press and repeat give 1 and so step by 1, while the
    // long-press amounts of 60 and 100 step by 10.
    page_ptz_setting_field_adjust(static_cast<int>(e.key_value), amount(e, false) < 11 ? 1 : 10);
}
void time_field(const PanelKeyEvent& e) {
    up(e) ? page_timer_setting_field_up(1) : page_timer_setting_field_down(1);
}
// Differs from pip_size only in the first argument, 0 for the home screen and 1 for the PIP
// screens.
void pip_size_home(const PanelKeyEvent& e) {
    up(e) ? page_pip_adjust_size_up(0, amount(e, false))
          : page_pip_adjust_size_down(0, amount(e, false));
}
void pip_size(const PanelKeyEvent& e) {
    up(e) ? page_pip_adjust_size_up(1, amount(e, false))
          : page_pip_adjust_size_down(1, amount(e, false));
}
void audio_level(const PanelKeyEvent& e) {
    up(e) ? page_afv_audio_input_key_up(amount(e, false))
          : page_afv_audio_input_key_down(amount(e, false));
}
void ptz_pan(const PanelKeyEvent& e) {
    static constexpr void (*kPan[])() = {page_ptz_up_event, page_ptz_down_event,
                                         page_ptz_left_event, page_ptz_right_event};
    kPan[rocker_dir(e)]();
}
// which carries the same 0 or 1 as in the size actions: 0 from home, 1 from the PIP screens.
void pip_move(int which, const PanelKeyEvent& e) {
    static constexpr void (*kMove[])(int, int) = {
        page_pip_adjust_move_up, page_pip_adjust_move_down, page_pip_adjust_move_left,
        page_pip_adjust_move_right};
    kMove[rocker_dir(e)](which, amount(e, true));
}
void pip_move_home(const PanelKeyEvent& e) {
    pip_move(0, e);
}
void pip_move_pip(const PanelKeyEvent& e) {
    pip_move(1, e);
}
void logo_nudge(const PanelKeyEvent& e) {
    const int d = rocker_dir(e);
    // Directions 0 and 1 are vertical; 2 and 3 are horizontal and shifted down to 0 and 1, so left
    // becomes 0 and right 1.
    d < 2 ? page_logo_nudge_y(d, amount(e, true)) : page_logo_nudge_x(d - 2, amount(e, true));
}
void picker_move(const PanelKeyEvent& e) {
    const int d = rocker_dir(e);
    d < 2 ? page_chroma_key_picker_move_y(d, amount(e, true))
          : page_chroma_key_picker_move_x(d - 2, amount(e, true));
}
void focus(const PanelKeyEvent& e) {
    // The called functions check the screen themselves. The rule therefore has no condition, and a
    // focus turn is used up even where it moves nothing.
    e.key_value == kKeyFocusFar ? panel_key_focus_far() : panel_key_focus_near();
}
void zoom_tele_up(const PanelKeyEvent&) {
    // The condition sits in panel_key_up_release, unlike for DOWN, whose rule carries it.
    panel_key_up_release();
}
void zoom_wide_up(const PanelKeyEvent&) {
    page_ptz_zoom_wide_pressup_event();
}
void ptz_pan_up(const PanelKeyEvent& e) {
    static constexpr void (*kPanUp[])() = {page_ptz_up_pressup_event, page_ptz_down_pressup_event,
                                           page_ptz_left_pressup_event,
                                           page_ptz_right_pressup_event};
    kPanUp[rocker_dir(e)]();
}
void focus_up(const PanelKeyEvent& e) {
    e.key_value == kKeyFocusFar ? panel_key_focus_far_release() : panel_key_focus_near_release();
}
// On the home screen MENU goes round: with neither page shown it asks for 1, from page 1 for 2,
// and from page 2 for 0.
void menu_2(const PanelKeyEvent&) {
    page_main_menu_key_menu(2);
}
void menu_0(const PanelKeyEvent&) {
    page_main_menu_key_menu(0);
}
void menu_1(const PanelKeyEvent&) {
    page_main_menu_key_menu(1);
}
void go_home(const PanelKeyEvent&) {
    panel_screen_load(S().home);
}
void go_input(const PanelKeyEvent&) {
    panel_screen_load(S().input);
}
void go_audio(const PanelKeyEvent&) {
    panel_screen_load(S().audio);
}
void go_audio_advanced(const PanelKeyEvent&) {
    panel_screen_load(S().audio_advanced);
}
void close_effect_item(const PanelKeyEvent&) {
    page_audio_effect_close_item_panel();
}
void output_menu(const PanelKeyEvent&) {
    page_output_back_to_menu();
}
void go_output(const PanelKeyEvent&) {
    panel_screen_load(S().output);
}
void record_config_back(const PanelKeyEvent&) {
    page_record_config_back_to_menu();
}
void go_ptz(const PanelKeyEvent&) {
    panel_screen_load(S().ptz);
}
void setting_back(const PanelKeyEvent&) {
    page_setting_back_to_menu();
}
void go_pip(const PanelKeyEvent&) {
    panel_screen_load(S().pip);
}
void custom_format_back(const PanelKeyEvent&) {
    page_custom_format_go_back();
}

// One rule: the states and key codes it applies to, the condition (none: always), what it runs
// (none: nothing) and whether the event is then consumed. The first matching rule wins.
struct DispatchRule {
    uint32_t states;
    int first, last;
    // Called with the GUI mutex held, so neither a condition nor an action may lock it again. It
    // can be asked on events that another rule then takes, so it should only look.
    bool (*when)();
    Run run;
    // True in every present row, so a false result from the dispatch means that no rule fitted.
    bool consumed;
};

// Order matters within a group of equal keys: the narrow conditions come first and the row without
// a condition last. A row with neither condition nor action swallows the key, so it does not go on
// to the caller. For example, UP repeated on the home screen with no window selected passes the
// zoom and PTZ setting rows and, if the time panel is closed, reaches pip_size_home with an amount
// of 1. Releases of the custom keys have no row and stay unconsumed.
constexpr DispatchRule kRules[] = {
    // Pressed.
    {P, kKeyCustom1, kKeyCustom10, custom_format, custom_digit, true},
    {P, kKeyRecord, kKeyRecord, nullptr, record_toggle, true},
    {P, kKeyOnAir, kKeyOnAir, nullptr, stream_toggle, true},
    {P, kKeyEnterFocus, kKeyEnterFocus, ptz_or_window, auto_focus, true},
    {P, kKeyEnterFocus, kKeyEnterFocus, nullptr, load_ptz, true},
    {P, kKeyRockeyEnter, kKeyRockeyEnter, ptz, speed_step, true},
    {P, kKeyRockeyEnter, kKeyRockeyEnter, home, load_ptz, true},
    {P, kKeyRockeyEnter, kKeyRockeyEnter, nullptr, nullptr, true},
    {P, kKeyEncoderLeft, kKeyEncoderRight, nullptr, encoder_turn, true},
    // ENTER in every state goes to the GUI port's encoder.
    {ALL, kKeyEnter, kKeyEnter, nullptr, enter, true},
    // UP/DOWN, pressed and held.
    {P | HELD, kKeyUp, kKeyDown, ptz_or_window, zoom, true},
    {P | HELD, kKeyUp, kKeyDown, ptz_setting, ptz_field, true},
    {P | HELD, kKeyUp, kKeyDown, time_panel, time_field, true},
    {P | HELD, kKeyUp, kKeyDown, home_no_window_selected, pip_size_home, true},
    {P | HELD, kKeyUp, kKeyDown, pip_screens, pip_size, true},
    {P | HELD, kKeyUp, kKeyDown, audio_mixer, audio_level, true},
    {P | HELD, kKeyUp, kKeyDown, nullptr, nullptr, true},
    // The rocker's four directions, pressed and held.
    {P | HELD, kKeyRockerUp, kKeyRockerRight, ptz_any_or_window, ptz_pan, true},
    {P | HELD, kKeyRockerUp, kKeyRockerRight, home_no_window_selected, pip_move_home, true},
    {P | HELD, kKeyRockerUp, kKeyRockerRight, pip_screens, pip_move_pip, true},
    {P | HELD, kKeyRockerUp, kKeyRockerRight, logo_position, logo_nudge, true},
    {P | HELD, kKeyRockerUp, kKeyRockerRight, chroma, picker_move, true},
    {P | HELD, kKeyRockerUp, kKeyRockerRight, nullptr, nullptr, true},
    // Encoder 1 (focus), pressed and held.
    {P | HELD, kKeyFocusFar, kKeyFocusNear, nullptr, focus, true},
    // Released.
    {R, kKeyUp, kKeyUp, nullptr, zoom_tele_up, true},
    {R, kKeyDown, kKeyDown, ptz_any_or_selection_or_moving, zoom_wide_up, true},
    {R, kKeyDown, kKeyDown, nullptr, nullptr, true},
    {R, kKeyRockerUp, kKeyRockerRight, ptz_any_or_window_or_moving, ptz_pan_up, true},
    {R, kKeyRockerUp, kKeyRockerRight, nullptr, nullptr, true},
    {R, kKeyFocusFar, kKeyFocusNear, nullptr, focus_up, true},
    // MENU released: back, first match wins.
    {R, kKeyMenu, kKeyMenu, home_menu_1, menu_2, true},
    {R, kKeyMenu, kKeyMenu, home_menu_2, menu_0, true},
    {R, kKeyMenu, kKeyMenu, home, menu_1, true},
    {R, kKeyMenu, kKeyMenu, to_home_screens, go_home, true},
    {R, kKeyMenu, kKeyMenu, input_children, go_input, true},
    {R, kKeyMenu, kKeyMenu, audio_advanced, go_audio, true},
    {R, kKeyMenu, kKeyMenu, audio_effect_item, close_effect_item, true},
    {R, kKeyMenu, kKeyMenu, audio_effect, go_audio_advanced, true},
    {R, kKeyMenu, kKeyMenu, output_sub, output_menu, true},
    {R, kKeyMenu, kKeyMenu, output, go_home, true},
    {R, kKeyMenu, kKeyMenu, record_config_menu, record_config_back, true},
    {R, kKeyMenu, kKeyMenu, record_config, go_output, true},
    {R, kKeyMenu, kKeyMenu, ptz_setting, go_ptz, true},
    {R, kKeyMenu, kKeyMenu, setting_detail, setting_back, true},
    {R, kKeyMenu, kKeyMenu, setting, go_home, true},
    {R, kKeyMenu, kKeyMenu, pip_adjust, go_pip, true},
    {R, kKeyMenu, kKeyMenu, custom_format, custom_format_back, true},
    {R, kKeyMenu, kKeyMenu, nullptr, go_home, true},
};

bool known_state(uint32_t state) {
    // Accepts exactly one known bit. Clearing the lowest set bit must leave 0: for 4, 4 & 3 is 0,
    // while the mixture 6 gives 6 & 5 = 4 and is refused. enter relies on this when it uses the
    // state as an index.
    return state != 0 && (state & ALL) == state && (state & (state - 1)) == 0;
}

bool dispatch_locked(const PanelKeyEvent& e) {
    // The board passes states it does not know through; they match no rule.
    if (!known_state(e.key_state)) return false;
    const int key = static_cast<int>(e.key_value);
    for (const DispatchRule& rule : kRules) {
        if (!(rule.states & e.key_state) || key < rule.first || key > rule.last) continue;
        // A failed condition moves on to the next row, which may list the same key for another
        // screen.
        if (rule.when && !rule.when()) continue;
        if (rule.run) rule.run(e);
        return rule.consumed;
    }
    return false;
}

}  // namespace

int panel_dispatch_rule_count() {
    return static_cast<int>(sizeof kRules / sizeof kRules[0]);
}

bool panel_screen_takes_keys() {
    return on(S().update);
}

bool panel_key_dispatch(const PanelKeyEvent& event) {
    // While the update screen is shown, every event counts as used up and no rule is tried.
    if (panel_screen_takes_keys()) return true;
    // Held until the action has returned, so page functions run from the rules must not take this
    // mutex themselves.
    std::lock_guard<std::mutex> lock(gui_mutex());
    return dispatch_locked(event);
}

void key_release_action(const PanelKeyEvent& event) {
    key_activity_mark();
    const int key = static_cast<int>(event.key_value);
    switch (event.key_state) {
        case KEY_STATE_PRESSED_UP:
            // The action waits for the release because only then is it known that the press was
            // short. The flag is shared by all keys and cleared by each release, so a release with
            // no press before it does nothing.
            if (key_armed_get()) panel_key_action(key, event.key_step);
            key_armed_set(false);
            break;
        case KEY_STATE_PRESSED:
            key_armed_set(true);
            break;
        case KEY_STATE_LONG_PRESSED:
        case KEY_STATE_LONG_PRESSED_REPEAT:
            // Disarming keeps the coming release from running the short action too: holding a VIEW
            // key saves the view and does not recall it afterwards. Key 31 saves view 0 and key 40
            // view 9.
            key_armed_set(false);
            if (key >= kKeyView1 && key <= kKeyView10) view_key_save(key - kKeyView1);
            break;
        // A plain repeat lands here and leaves the key armed, so a release before the long press
        // still runs the action.
        default:
            break;
    }
}

// Checks range and screen itself, so it can also be called outside the rules; false means that the
// digit was not taken. Key 11 passes 0 and key 20 passes 9.
bool panel_key_custom_digit(int code) {
    if (code < kKeyCustom1 || code > kKeyCustom10 || !custom_format()) return false;
    page_custom_format_shortkey(code - kKeyCustom1);
    return true;
}

void panel_key_record_toggle() {
    page_output_record_toggle();
}

void panel_key_stream_toggle() {
    page_output_stream_toggle();
}

void panel_key_up_release() {
    // Accepts more cases than the press, so that a zoom begun on one screen still gets its release
    // after the panel has moved on.
    if (ptz_or_selection() || page_ptz_page_moving()) page_ptz_zoom_tele_pressup_event();
}

void panel_key_focus_far() {
    if (ptz_or_window()) page_ptz_focus_far_event();
}

void panel_key_focus_near() {
    if (ptz_or_window()) page_ptz_focus_near_event();
}

void panel_key_focus_far_release() {
    // The moving test lets the release through on a screen where the press would be ignored;
    // without it a focus move already started would not be told of the release.
    if (ptz_or_window() || page_ptz_page_moving()) page_ptz_focus_far_pressup_event();
}

void panel_key_focus_near_release() {
    if (ptz_or_window() || page_ptz_page_moving()) page_ptz_focus_near_pressup_event();
}

void panel_obj_focus(lv_obj_t* obj) {
    if (obj) lv_group_focus_obj(obj);
}

void panel_obj_scroll_to_view(lv_obj_t* obj) {
    // Jumps to the object at once instead of gliding there.
    if (obj) lv_obj_scroll_to_view(obj, LV_ANIM_OFF);
}

void key_dispatch_idle_1() {}

void key_dispatch_idle_2() {}
