// The binders of the audio mixer and microphone screens.
#include "panelui/gui/pages/binder_shapes.h"
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/pages/page_audio.h"
#include "panelui/gui/pages/page_audio_advanced.h"

using namespace binder;
using S = ScreenSet;

namespace {

// Value: VALUE_CHANGED -> op(e).
template <EventOp Op>
void value(lv_event_t* e) {
    // A slider sends this event repeatedly while it is dragged, so Op has to bear being run many
    // times for one movement.
    if (code(e) == LV_EVENT_VALUE_CHANGED) Op(e);
}

}  // namespace

// Runs after the widgets are built: the lists below copy the pointers as they are now, and one
// still null gets no callback.
void bind_events_audio(ScreenSet* ui) {
    on(ui->audio_scr, screen<page_afv_audio_input_loaded, page_afv_audio_input_unloaded>);
    // Ten buttons share one callback that is given the event alone, so the page has to tell from
    // its target which source was meant. A null button in this list is noted under the line of the
    // single on call, which does not say which one it was.
    for (lv_obj_t* b : {ui->audio_in1_btn, ui->audio_in2_btn, ui->audio_in3_btn, ui->audio_in4_btn,
                        ui->audio_in5_btn, ui->audio_in6_btn, ui->audio_mic1_btn,
                        ui->audio_mic2_btn, ui->audio_line_in_btn, ui->audio_output_btn})
        on(b, menu_item<page_afv_audio_input_list_event>);
    for (lv_obj_t* b : {ui->audio_in_mix_btn, ui->audio_in_afv_btn, ui->audio_in_off_btn,
                        ui->audio_mic_mix_btn, ui->audio_mic_off_btn})
        on(b, plain<page_afv_audio_input_state_event>);
    for (lv_obj_t* s : {ui->audio_in_level_slider, ui->audio_mic_level_slider,
                        ui->audio_pgm_level_slider, ui->audio_mv_level_slider})
        on(s, value<page_afv_audio_input_volume_event>);
    for (lv_obj_t* b : {ui->audio_in_back_btn, ui->audio_mic_back_btn, ui->audio_output_back_btn})
        on(b, click<page_afv_audio_input_panel_back>);
    // The keep-selection operation is the First step of nav, so it runs on the click before the
    // advanced screen is built or loaded.
    on(ui->audio_mic_setting_btn,
       nav<&S::audio_advanced_scr, &S::audio_advanced_scr_del, &S::audio_scr_del,
           setup_screen_audio_advanced, page_afv_audio_input_keep_selection>);
    on(ui->audio_back_btn,
       nav<&S::home_scr, &S::home_scr_del, &S::audio_scr_del, setup_screen_home>);
    // Stays last, so that the object count covers whatever the builder and this binder have put
    // below the screen.
    binder_call_note("bind_events_audio", ui->audio_scr);
}

void bind_events_audio_advanced(ScreenSet* ui) {
    on(ui->audio_advanced_scr, screen<page_audio_advanced_loaded, page_audio_advanced_unloaded>);
    on(ui->audio_advanced_gain_btn, menu_item<page_audio_advanced_menu_event>);
    on(ui->audio_advanced_effects_btn, menu_item<page_audio_advanced_menu_event>);
    on(ui->audio_advanced_right_btn, plain<page_audio_advanced_source_event>);
    on(ui->audio_advanced_left_btn, plain<page_audio_advanced_source_event>);
    for (lv_obj_t* b : {ui->audio_advanced_condenser_btn, ui->audio_advanced_dynamic_btn,
                        ui->audio_advanced_instrument_btn})
        on(b, plain<page_audio_advanced_type_event>);
    // Minus and plus run the same operation; the direction can be told from the event's target and
    // is not passed as a number.
    on(ui->audio_advanced_gain_minus_imgbtn, plain<page_audio_advanced_gain_event>);
    on(ui->audio_advanced_gain_plus_imgbtn, plain<page_audio_advanced_gain_event>);
    for (lv_obj_t* b :
         {ui->audio_advanced_eq_btn, ui->audio_advanced_echo_btn, ui->audio_advanced_voice_btn,
          ui->audio_advanced_reverb_btn, ui->audio_advanced_denoise_btn})
        on(b, plain<page_audio_advanced_effect_event>);
    on(ui->audio_advanced_gain_back_btn, plain<page_audio_advanced_panel_back>);
    on(ui->audio_advanced_effects_back_btn, plain<page_audio_advanced_panel_back>);
    // Attaches a callback that ignores every event, yet a label that was not built would still be
    // noted as a null bind.
    on(ui->audio_advanced_condenser_label, none);
    on(ui->audio_advanced_back_btn,
       nav<&S::audio_scr, &S::audio_scr_del, &S::audio_advanced_scr_del, setup_screen_audio>);
    binder_call_note("bind_events_audio_advanced", ui->audio_advanced_scr);
}
