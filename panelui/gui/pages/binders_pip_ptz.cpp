// The binders of the PIP adjust, PTZ and PTZ settings screens.
#include "panelui/gui/pages/binder_shapes.h"
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/pages/page_pip.h"
#include "panelui/gui/pages/page_ptz.h"

using namespace binder;
using S = ScreenSet;

namespace {

// Held arrows step by event code (pressed, pressing, long press and its repeat; click and
// release end the hold); every other code is left alone.
bool arrow_code(lv_event_code_t c) {
    // Both the codes that drive a hold and the two that end it must pass. Without CLICKED and
    // RELEASED the page function would not hear that the finger was lifted. Codes such as FOCUSED
    // or the drawing events are dropped.
    return c == LV_EVENT_PRESSED || c == LV_EVENT_PRESSING || c == LV_EVENT_LONG_PRESSED ||
           c == LV_EVENT_LONG_PRESSED_REPEAT || c == LV_EVENT_CLICKED || c == LV_EVENT_RELEASED;
}
// The arrow's number is a template argument, so each arrow gets its own plain callback and needs
// no user data. The whole event is handed on because the page function decides by its code whether
// to step or to end the hold.
template <int Which>
void size_arrow(lv_event_t* e) {
    if (arrow_code(code(e))) page_pip_adjust_size_arrow(e, Which);
}
// Same scheme as size_arrow, with the same numbers for the directions but the position function
// behind it.
template <int Which>
void position_arrow(lv_event_t* e) {
    if (arrow_code(code(e))) page_pip_adjust_position_arrow(e, Which);
}

void pip_adjust_loaded_screen(lv_event_t* e) {
    if (code(e) == LV_EVENT_SCREEN_LOADED) page_pip_adjust_loaded();
    if (code(e) == LV_EVENT_SCREEN_UNLOADED) page_pip_adjust_unloaded();
}

// The PTZ screen and its settings screen have their own load functions but share page_ptz_left, so
// that function runs when either one is left and must suit both.
void ptz_screen(lv_event_t* e) {
    if (code(e) == LV_EVENT_SCREEN_LOADED) page_ptz_loaded();
    if (code(e) == LV_EVENT_SCREEN_UNLOADED) page_ptz_left();
}
void ptz_setting_screen(lv_event_t* e) {
    if (code(e) == LV_EVENT_SCREEN_LOADED) page_ptz_setting_loaded();
    if (code(e) == LV_EVENT_SCREEN_UNLOADED) page_ptz_left();
}

}  // namespace

void bind_events_pip_adjust(ScreenSet* ui) {
    on(ui->pip_adjust_scr, pip_adjust_loaded_screen);
    // Directions are numbered up 0, left 1, down 2, right 3, for the size arrows and the position
    // arrows alike. The page receives just this number, so both groups must keep the same order.
    on(ui->pip_adjust_size_up_imgbtn, size_arrow<0>);
    on(ui->pip_adjust_size_left_imgbtn, size_arrow<1>);
    on(ui->pip_adjust_size_down_imgbtn, size_arrow<2>);
    on(ui->pip_adjust_size_right_imgbtn, size_arrow<3>);
    on(ui->pip_adjust_position_up_imgbtn, position_arrow<0>);
    on(ui->pip_adjust_position_left_imgbtn, position_arrow<1>);
    on(ui->pip_adjust_position_down_imgbtn, position_arrow<2>);
    on(ui->pip_adjust_position_right_imgbtn, position_arrow<3>);
    // Mode 0 is scale and mode 1 is crop.
    on(ui->pip_adjust_scale_btn, index<page_pip_adjust_mode_set, 0>);
    on(ui->pip_adjust_crop_btn, index<page_pip_adjust_mode_set, 1>);
    on(ui->pip_adjust_layer_imgbtn, click<page_pip_adjust_set_layer_event>);
    // "Full" resets the rectangle, "9:16" centres a portrait region, the Size diagram's middle
    // button resets scale and crop.
    on(ui->pip_adjust_full_imgbtn, click<page_pip_adjust_reset_rect>);
    on(ui->pip_adjust_9_16_imgbtn, click<page_pip_adjust_reset_center>);
    on(ui->pip_adjust_reset_imgbtn, click<page_pip_adjust_reset_scale_crop>);
    // The adjust screen is opened from the PIP screen, so back leads there and not to the home
    // screen.
    on(ui->pip_adjust_back_btn,
       nav<&S::pip_scr, &S::pip_scr_del, &S::pip_adjust_scr_del, setup_screen_pip>);
    binder_call_note("bind_events_pip_adjust", ui->pip_adjust_scr);
}

void bind_events_ptz(ScreenSet* ui) {
    on(ui->ptz_scr, ptz_screen);
    // Each direction has two widgets, the arrow and an area picture. Both get the same pair of
    // functions, one for the held button and one for its release, so a press on either moves the
    // camera and letting go ends it.
    for (lv_obj_t* b : {ui->ptz_up_imgbtn, ui->ptz_up_area_imgbtn})
        on(b, hold<page_ptz_up_event, page_ptz_up_pressup_event>);
    for (lv_obj_t* b : {ui->ptz_down_imgbtn, ui->ptz_down_area_imgbtn})
        on(b, hold<page_ptz_down_event, page_ptz_down_pressup_event>);
    for (lv_obj_t* b : {ui->ptz_left_imgbtn, ui->ptz_left_area_imgbtn})
        on(b, hold<page_ptz_left_event, page_ptz_left_pressup_event>);
    for (lv_obj_t* b : {ui->ptz_right_imgbtn, ui->ptz_right_area_imgbtn})
        on(b, hold<page_ptz_right_event, page_ptz_right_pressup_event>);
    // Zoom and focus use the same press and release pair, but each has a single widget, so no loop
    // is needed.
    on(ui->ptz_zoom_tele_imgbtn, hold<page_ptz_zoom_tele_event, page_ptz_zoom_tele_pressup_event>);
    on(ui->ptz_zoom_wide_imgbtn, hold<page_ptz_zoom_wide_event, page_ptz_zoom_wide_pressup_event>);
    on(ui->ptz_focus_far_imgbtn, hold<page_ptz_focus_far_event, page_ptz_focus_far_pressup_event>);
    on(ui->ptz_focus_near_imgbtn,
       hold<page_ptz_focus_near_event, page_ptz_focus_near_pressup_event>);
    // These three act once per click. Nothing is left running, so unlike the buttons above they
    // have no release function.
    on(ui->ptz_auto_focus_imgbtn, click<page_ptz_auto_focus_toggle>);
    on(ui->ptz_reset_imgbtn, click<page_ptz_reset_event>);
    on(ui->ptz_speed_imgbtn, click<page_ptz_speed_step>);
    // Forward opens the settings screen, whose own back button returns here. Home is reached from
    // this screen, so leaving the settings takes two steps back.
    on(ui->ptz_forward_btn, nav<&S::ptz_setting_scr, &S::ptz_setting_scr_del, &S::ptz_scr_del,
                                setup_screen_ptz_setting>);
    on(ui->ptz_back_btn, nav<&S::home_scr, &S::home_scr_del, &S::ptz_scr_del, setup_screen_home>);
    binder_call_note("bind_events_ptz", ui->ptz_scr);
}

void bind_events_ptz_setting(ScreenSet* ui) {
    on(ui->ptz_setting_scr, ptz_setting_screen);
    on(ui->ptz_setting_in_minus_btn, click<page_ptz_setting_channel_prev>);
    on(ui->ptz_setting_in_plus_btn, click<page_ptz_setting_channel_next>);
    on(ui->ptz_setting_speed_minus_btn, click<page_ptz_setting_speed_down>);
    on(ui->ptz_setting_speed_plus_btn, click<page_ptz_setting_speed_up>);
    // The button and the area picture below share one toggle, so each click on either flips the
    // setting once.
    on(ui->ptz_setting_enable_btn, click<page_ptz_setting_enable_toggle>);
    on(ui->ptz_setting_enable_area_imgbtn, click<page_ptz_setting_enable_toggle>);
    // The address fields are edited with the panel's UP and DOWN keys; a touch does nothing.
    for (lv_obj_t* b :
         {ui->ptz_setting_ip_1_btn, ui->ptz_setting_ip_2_btn, ui->ptz_setting_ip_3_btn,
          ui->ptz_setting_ip_4_btn, ui->ptz_setting_port_1_btn, ui->ptz_setting_port_2_btn,
          ui->ptz_setting_port_3_btn, ui->ptz_setting_port_4_btn, ui->ptz_setting_port_5_btn})
        on(b, none);
    // Returns to the PTZ screen, the one that opened this screen.
    on(ui->ptz_setting_back_btn,
       nav<&S::ptz_scr, &S::ptz_scr_del, &S::ptz_setting_scr_del, setup_screen_ptz>);
    binder_call_note("bind_events_ptz_setting", ui->ptz_setting_scr);
}
