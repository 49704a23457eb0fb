// The binders of the chroma key, PIP, views and EFFECT screens.
#include "panelui/gui/pages/binder_shapes.h"
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/pages/page_chroma_key.h"
#include "panelui/gui/pages/page_effect.h"
#include "panelui/gui/pages/page_pip.h"
#include "panelui/gui/pages/page_views.h"

using namespace binder;
using S = ScreenSet;

namespace {

// An event carries a single code, so at most one of the two tests matches and the screen's other
// events do nothing. Leaving the screen also switches the picker off, so it does not stay on
// behind another screen.
void chroma_screen(lv_event_t* e) {
    if (code(e) == LV_EVENT_SCREEN_LOADED) page_chroma_key_loaded();
    if (code(e) == LV_EVENT_SCREEN_UNLOADED) page_chroma_key_picker_off();
}

void pip_screen(lv_event_t* e) {
    if (code(e) == LV_EVENT_SCREEN_LOADED) page_pip_loaded();
    if (code(e) == LV_EVENT_SCREEN_UNLOADED) page_pip_unloaded();
}

// There is no unload branch, so leaving the views screen calls nothing in the page from here.
void views_screen(lv_event_t* e) {
    if (code(e) == LV_EVENT_SCREEN_LOADED) page_view_loaded();
}

}  // namespace

void bind_events_chroma_key(ScreenSet* ui) {
    on(ui->chroma_key_scr, chroma_screen);
    on(ui->chroma_key_enable_btn, click<page_chroma_key_toggle>);
    // The switch goes through the set function while the button next to it toggles. The PIP pair
    // below differs, as both of its widgets toggle.
    on(ui->chroma_key_enable_sw, switch_state<page_chroma_key_set>);
    // The arguments are the target screen, its delete flag, this screen's delete flag and the
    // function that builds the target. The media binder's two extra arguments are absent here, so
    // this screen is kept once left.
    on(ui->chroma_key_back_btn,
       nav<&S::home_scr, &S::home_scr_del, &S::chroma_key_scr_del, setup_screen_home>);
    // Noted last, with the object count taken at this moment. The count includes the screen
    // itself: a screen with two childless children gives 3, and a null screen gives 0.
    binder_call_note("bind_events_chroma_key", ui->chroma_key_scr);
}

void bind_events_pip(ScreenSet* ui) {
    on(ui->pip_scr, pip_screen);
    // Both the row and the switch toggle, whatever the switch shows.
    on(ui->pip_enable_btn, click<page_pip_toggle>);
    on(ui->pip_enable_sw, click<page_pip_toggle>);
    // Presets 1-5 on the top row, then the full-screen button (0) and preset 6.
    on(ui->pip_top_left_btn, index<page_pip_preset, 1>);
    on(ui->pip_top_right_btn, index<page_pip_preset, 2>);
    on(ui->pip_bottom_left_btn, index<page_pip_preset, 3>);
    on(ui->pip_bottom_right_btn, index<page_pip_preset, 4>);
    on(ui->pip_center_btn, index<page_pip_preset, 5>);
    // The full-screen button passes 0, so preset numbers follow the page's numbering and not the
    // order of these lines.
    on(ui->pip_fullscreen_btn, index<page_pip_preset, 0>);
    on(ui->pip_side_by_side_btn, index<page_pip_preset, 6>);
    // The text button and the picture button below lead to the same adjust screen, so a change to
    // one route has to be made in both.
    on(ui->pip_adjust_btn,
       nav<&S::pip_adjust_scr, &S::pip_adjust_scr_del, &S::pip_scr_del, setup_screen_pip_adjust>);
    on(ui->pip_adjust_imgbtn,
       nav<&S::pip_adjust_scr, &S::pip_adjust_scr_del, &S::pip_scr_del, setup_screen_pip_adjust>);
    on(ui->pip_back_btn, nav<&S::home_scr, &S::home_scr_del, &S::pip_scr_del, setup_screen_home>);
    binder_call_note("bind_events_pip", ui->pip_scr);
}

void bind_events_views(ScreenSet* ui) {
    on(ui->views_scr, views_screen);
    // Widget names count from 1 but the page counts from 0: slot 1 passes 0 and slot 10 passes 9.
    on(ui->views_slot_1_imgbtn, index<page_view_btn_select, 0>);
    on(ui->views_slot_2_imgbtn, index<page_view_btn_select, 1>);
    on(ui->views_slot_3_imgbtn, index<page_view_btn_select, 2>);
    on(ui->views_slot_4_imgbtn, index<page_view_btn_select, 3>);
    on(ui->views_slot_5_imgbtn, index<page_view_btn_select, 4>);
    on(ui->views_slot_6_imgbtn, index<page_view_btn_select, 5>);
    on(ui->views_slot_7_imgbtn, index<page_view_btn_select, 6>);
    on(ui->views_slot_8_imgbtn, index<page_view_btn_select, 7>);
    on(ui->views_slot_9_imgbtn, index<page_view_btn_select, 8>);
    on(ui->views_slot_10_imgbtn, index<page_view_btn_select, 9>);
    on(ui->views_load_btn, click<page_view_mode_load>);
    on(ui->views_save_btn, click<page_view_mode_save>);
    // One function takes both answers of the save question: 1 for confirm, 0 for cancel.
    on(ui->views_save_confirm_btn, index<page_view_confirm, 1>);
    on(ui->views_save_cancel_btn, index<page_view_confirm, 0>);
    on(ui->views_back_btn,
       nav<&S::home_scr, &S::home_scr_del, &S::views_scr_del, setup_screen_home>);
    binder_call_note("bind_events_views", ui->views_scr);
}

namespace {
void effect_loaded() {
    page_effect_loaded();
}
// The screen shape takes a load and an unload function. Leaving this screen needs no work, so the
// second one is empty.
void effect_unloaded() {}
}  // namespace

void bind_events_effect(ScreenSet* ui) {
    on(ui->effect_scr, screen<effect_loaded, effect_unloaded>);
    // The number bound to a picture is the effect the page selects, from 0 for plain to 14 for
    // disc out. Reordering the lines is harmless, but changing a number makes the picture select
    // another effect.
    on(ui->effect_plain_imgbtn, index<page_effect_select, 0>);
    on(ui->effect_overlap_imgbtn, index<page_effect_select, 1>);
    on(ui->effect_box_out_imgbtn, index<page_effect_select, 2>);
    on(ui->effect_wipe_right_imgbtn, index<page_effect_select, 3>);
    on(ui->effect_wipe_down_imgbtn, index<page_effect_select, 4>);
    on(ui->effect_disc_corner_imgbtn, index<page_effect_select, 5>);
    on(ui->effect_cross_out_imgbtn, index<page_effect_select, 6>);
    on(ui->effect_wipe_left_imgbtn, index<page_effect_select, 7>);
    on(ui->effect_wipe_up_imgbtn, index<page_effect_select, 8>);
    on(ui->effect_split_left_right_imgbtn, index<page_effect_select, 9>);
    on(ui->effect_split_up_down_imgbtn, index<page_effect_select, 10>);
    on(ui->effect_cross_in_imgbtn, index<page_effect_select, 11>);
    on(ui->effect_bars_right_imgbtn, index<page_effect_select, 12>);
    on(ui->effect_box_in_imgbtn, index<page_effect_select, 13>);
    on(ui->effect_disc_out_imgbtn, index<page_effect_select, 14>);
    on(ui->effect_back_btn,
       nav<&S::home_scr, &S::home_scr_del, &S::effect_scr_del, setup_screen_home>);
    binder_call_note("bind_events_effect", ui->effect_scr);
}
