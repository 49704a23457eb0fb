// The binders of the chroma key, PIP, views and EFFECT screens. The pages of the first three are
// not written yet: each callback records its page step (pages_pending.h); the navigation is real.
#include "panelui/gui/pages/binder_shapes.h"
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/pages/page_effect.h"
#include "panelui/gui/pages/pages_pending.h"

using namespace binder;
using S = ScreenSet;

namespace {

template <const char* Name, int Index = -1>
void step_click(lv_event_t* e) {
    if (code(e) == LV_EVENT_CLICKED) page_step(Name, Index);
}

template <const char* Loaded, const char* Unloaded>
void step_screen(lv_event_t* e) {
    if (code(e) == LV_EVENT_SCREEN_LOADED) page_step(Loaded, -1);
    if (Unloaded[0] && code(e) == LV_EVENT_SCREEN_UNLOADED) page_step(Unloaded, -1);
}

template <const char* Name>
void step_switch(lv_event_t* e) {
    if (code(e) == LV_EVENT_CLICKED)
        page_step(Name, lv_obj_has_state(lv_event_get_target(e), LV_STATE_CHECKED) ? 1 : 0);
}

constexpr char kNone[] = "";
constexpr char kChromaLoaded[] = "page_chroma_key_loaded";
constexpr char kChromaPickerOff[] = "page_chroma_key_picker_off";
constexpr char kChromaToggle[] = "page_chroma_key_toggle";
constexpr char kChromaSet[] = "page_chroma_key_set";
constexpr char kPipLoaded[] = "page_pip_loaded";
constexpr char kPipUnloaded[] = "page_pip_unloaded";
constexpr char kPipToggle[] = "page_pip_toggle";
constexpr char kPipPreset[] = "page_pip_preset";
constexpr char kViewLoaded[] = "page_view_loaded";
constexpr char kViewSelect[] = "page_view_btn_select";
constexpr char kViewLoad[] = "page_view_mode_load";
constexpr char kViewSave[] = "page_view_mode_save";
constexpr char kViewConfirm[] = "page_view_confirm";

}  // namespace

void bind_events_chroma_key(ScreenSet* ui) {
    on(ui->chroma_key_scr, step_screen<kChromaLoaded, kChromaPickerOff>);
    on(ui->chroma_key_enable_btn, step_click<kChromaToggle>);
    on(ui->chroma_key_enable_sw, step_switch<kChromaSet>);
    on(ui->chroma_key_back_btn,
       nav<&S::home_scr, &S::home_scr_del, &S::chroma_key_scr_del, setup_screen_home>);
    binder_call_note("bind_events_chroma_key", ui->chroma_key_scr);
}

void bind_events_pip(ScreenSet* ui) {
    on(ui->pip_scr, step_screen<kPipLoaded, kPipUnloaded>);
    // Both the row and the switch toggle, whatever the switch shows.
    on(ui->pip_enable_btn, step_click<kPipToggle>);
    on(ui->pip_enable_sw, step_click<kPipToggle>);
    on(ui->pip_top_left_btn, step_click<kPipPreset, 0>);
    on(ui->pip_top_right_btn, step_click<kPipPreset, 1>);
    on(ui->pip_bottom_left_btn, step_click<kPipPreset, 2>);
    on(ui->pip_bottom_right_btn, step_click<kPipPreset, 3>);
    on(ui->pip_center_btn, step_click<kPipPreset, 4>);
    on(ui->pip_fullscreen_btn, step_click<kPipPreset, 5>);
    on(ui->pip_side_by_side_btn, step_click<kPipPreset, 6>);
    on(ui->pip_adjust_btn,
       nav<&S::pip_adjust_scr, &S::pip_adjust_scr_del, &S::pip_scr_del, setup_screen_pip_adjust>);
    on(ui->pip_adjust_imgbtn,
       nav<&S::pip_adjust_scr, &S::pip_adjust_scr_del, &S::pip_scr_del, setup_screen_pip_adjust>);
    on(ui->pip_back_btn, nav<&S::home_scr, &S::home_scr_del, &S::pip_scr_del, setup_screen_home>);
    binder_call_note("bind_events_pip", ui->pip_scr);
}

void bind_events_views(ScreenSet* ui) {
    on(ui->views_scr, step_screen<kViewLoaded, kNone>);
    on(ui->views_slot_1_imgbtn, step_click<kViewSelect, 0>);
    on(ui->views_slot_2_imgbtn, step_click<kViewSelect, 1>);
    on(ui->views_slot_3_imgbtn, step_click<kViewSelect, 2>);
    on(ui->views_slot_4_imgbtn, step_click<kViewSelect, 3>);
    on(ui->views_slot_5_imgbtn, step_click<kViewSelect, 4>);
    on(ui->views_slot_6_imgbtn, step_click<kViewSelect, 5>);
    on(ui->views_slot_7_imgbtn, step_click<kViewSelect, 6>);
    on(ui->views_slot_8_imgbtn, step_click<kViewSelect, 7>);
    on(ui->views_slot_9_imgbtn, step_click<kViewSelect, 8>);
    on(ui->views_slot_10_imgbtn, step_click<kViewSelect, 9>);
    on(ui->views_load_btn, step_click<kViewLoad>);
    on(ui->views_save_btn, step_click<kViewSave>);
    on(ui->views_save_confirm_btn, step_click<kViewConfirm, 1>);
    on(ui->views_save_cancel_btn, step_click<kViewConfirm, 0>);
    on(ui->views_back_btn,
       nav<&S::home_scr, &S::home_scr_del, &S::views_scr_del, setup_screen_home>);
    binder_call_note("bind_events_views", ui->views_scr);
}

namespace {
void effect_loaded() {
    page_effect_loaded();
}
void effect_unloaded() {}
}  // namespace

void bind_events_effect(ScreenSet* ui) {
    on(ui->effect_scr, screen<effect_loaded, effect_unloaded>);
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
