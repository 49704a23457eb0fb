// The few page operations the mixer control calls, in their least form until the pages exist:
// each keeps what the page would show so that it can be read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "lvgl.h"

#include "lvgl.h"
// The home screen's page is real.
#include "panelui/gui/pages/page_home.h"

// The effect page is real.
#include "panelui/gui/pages/page_effect.h"

// The output page is real.
#include "panelui/gui/pages/page_output.h"

// The input, NDI decoder, image library and custom format pages are real.
#include "panelui/gui/pages/page_custom_format.h"
#include "panelui/gui/pages/page_img_lib.h"
#include "panelui/gui/pages/page_input.h"
#include "panelui/gui/pages/page_ndi_decoder.h"
// The audio effect page's callbacks that the screen's binder registers. Until the page lands each
// notes "<name> <code>" in the pending-call trace for a click (the screen's for a load) and does
// nothing else.
void page_audio_effect_screen_event(lv_event_t* e);
void page_audio_effect_eq_power_event(lv_event_t* e);
void page_audio_effect_band_h_event(lv_event_t* e);
void page_audio_effect_band_m_event(lv_event_t* e);
void page_audio_effect_band_l_event(lv_event_t* e);
void page_audio_effect_enable_event(lv_event_t* e);
void page_audio_effect_back_event(lv_event_t* e);
void page_audio_effect_arrow_right_event(lv_event_t* e);  // steps the effect type back
void page_audio_effect_arrow_left_event(lv_event_t* e);   // steps the effect type on

// Tests: the labels and the recording duration back to their start.
void pages_pending_reset();

// ---- Page operations the front panel's key dispatch and key actions call ----
// Until the pages exist each call is recorded as one line ("name a b"), at most kPageCallsKept of
// them (the oldest go first), and each question a page would answer reads a field of
// PagePendingAnswers that tests set. Main thread.

constexpr size_t kPageCallsKept = 256;
const std::vector<std::string>& page_calls();
void page_calls_clear();

// What the pages would answer about themselves.
struct PagePendingAnswers {
    bool time_panel_shown = false;  // settings: date and time panel
    bool audio_effect_item_panel_shown = false;
    bool record_config_menu_shown = false;
    bool setting_detail_shown = false;
    int ip_octet_selected = 0;  // settings: network panel octet being edited (0 none)
    int ptz_setting_field = 0;  // PTZ settings: focused field (0 none)
    bool audio_mixer_active = false;
};
PagePendingAnswers& page_pending_answers();

// The GUI mutex and the pending encoder event live in the GUI port.
#include "panelui/gui/port/encoder_event.h"

// What the encoder routing of the GUI port asks of pages not written yet: the home menu's turn
// (recorded), the network panel's selected octet and its step, the PTZ settings' focused field,
// whether the audio mixer screen is active, and the audio effect page's turn (recorded; answers 0,
// so the turn is reported to the toolkit).
int page_ip_setting_selected_octet();
void page_ip_setting_octet_step(int key, int step);
int page_ptz_setting_focused_field();
bool page_afv_audio_input_is_active();
int page_audio_effect_encoder_minus(int step);
int page_audio_effect_encoder_plus(int step);

// Tips pop-up: the real page.
#include "panelui/gui/pages/page_tips.h"

// Home screen.

// Output and record configuration.
bool page_record_config_menu_is_shown();
void page_record_config_back_to_menu();

// PTZ and PTZ settings.
void page_ptz_auto_focus_toggle();
void page_ptz_speed_step();
void page_ptz_zoom_tele_event();
void page_ptz_zoom_wide_event();
void page_ptz_zoom_tele_pressup_event();
void page_ptz_zoom_wide_pressup_event();
void page_ptz_up_event();
void page_ptz_down_event();
void page_ptz_left_event();
void page_ptz_right_event();
void page_ptz_up_pressup_event();
void page_ptz_down_pressup_event();
void page_ptz_left_pressup_event();
void page_ptz_right_pressup_event();
void page_ptz_focus_far_event();
void page_ptz_focus_near_event();
void page_ptz_focus_far_pressup_event();
void page_ptz_focus_near_pressup_event();
void page_ptz_setting_field_adjust(int key, int amount);
void page_ptz_setting_open_channel(int channel);

// Settings.
bool page_setting_time_panel_is_shown();
void page_timer_setting_field_up(int amount);
void page_timer_setting_field_down(int amount);
bool page_setting_detail_is_shown();
void page_setting_back_to_menu();
void page_setting_fan_speed_adjust(int up);

// PIP and PIP adjust.
void page_pip_adjust_size_up(int which, int amount);
void page_pip_adjust_size_down(int which, int amount);
void page_pip_adjust_move_up(int which, int amount);
void page_pip_adjust_move_down(int which, int amount);
void page_pip_adjust_move_left(int which, int amount);
void page_pip_adjust_move_right(int which, int amount);
void page_pip_adjust_refresh_if_shown();
void page_pip_refresh_if_shown();

// Audio pages.
void page_afv_audio_input_key_up(int amount);
void page_afv_audio_input_key_down(int amount);
void page_afv_audio_input_refresh_if_shown(int position);
void page_afv_audio_input_volume_refresh(int position);
bool page_audio_effect_item_panel_is_shown();
void page_audio_effect_close_item_panel();

// Chroma key, views.
void page_chroma_key_picker_move_x(int direction, int amount);
void page_chroma_key_picker_move_y(int direction, int amount);
void page_chroma_key_update_enable_ui();
void page_view_type_refresh_if_shown(int view);
void page_view_save_view_key(int view);
// A step of a page not written yet, reached from its screen's binder: recorded as "name index"
// ("name" alone for index -1).
void page_step(const char* name, int index);
// The record configuration page's steps ("loaded", "unloaded", "check", "row", "bitrate",
// "format" with the channel or row; -1 for none); recorded.
void page_record_config_event(const char* step, int index);
