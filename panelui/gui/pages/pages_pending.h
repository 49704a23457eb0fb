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
// The pages that the keys reach note their entry here as well ("name a b"; -1 leaves an argument
// out), so that the key dispatch's choice of page operation reads back the same way.
void page_calls_note(const char* name, int a = -1, int b = -1);

// What the pages would answer about themselves.
struct PagePendingAnswers {
    bool time_panel_shown = false;      // settings: date and time panel
    bool input_position_shown = false;  // input: the foreground position panel
    bool img_lib_fore_active = false;   // image library: foreground list
    bool audio_effect_item_panel_shown = false;
    bool record_config_menu_shown = false;
    bool setting_detail_shown = false;
    int ip_octet_selected = 0;  // settings: network panel octet being edited (0 none)
    bool audio_mixer_active = false;
};
PagePendingAnswers& page_pending_answers();

// The GUI mutex and the pending encoder event live in the GUI port.
#include "panelui/gui/port/encoder_event.h"

// What the encoder routing of the GUI port asks of pages not written yet: the home menu's turn
// (recorded), the network panel's selected octet and its step (the PTZ settings' focused field is
// the real page's, page_ptz.h), whether the audio mixer screen is active, and the audio effect
// page's turn (recorded; answers 0, so the turn is reported to the toolkit).
int page_ip_setting_selected_octet();
void page_ip_setting_octet_step(int key, int step);
bool page_afv_audio_input_is_active();
int page_audio_effect_encoder_minus(int step);
int page_audio_effect_encoder_plus(int step);

// Tips pop-up: the real page.
#include "panelui/gui/pages/page_tips.h"

// Home screen.

// Output and record configuration.
bool page_record_config_menu_is_shown();
void page_record_config_back_to_menu();

// PTZ and PTZ settings: the real pages.
#include "panelui/gui/pages/page_ptz.h"

// Settings.
bool page_setting_time_panel_is_shown();
void page_timer_setting_field_up(int amount);
void page_timer_setting_field_down(int amount);
bool page_setting_detail_is_shown();
void page_setting_back_to_menu();
void page_setting_fan_speed_adjust(int up);

// PIP and PIP adjust: the real pages.
#include "panelui/gui/pages/page_pip.h"

// Audio pages.
void page_afv_audio_input_key_up(int amount);
void page_afv_audio_input_key_down(int amount);
void page_afv_audio_input_refresh_if_shown(int position);
void page_afv_audio_input_volume_refresh(int position);
bool page_audio_effect_item_panel_is_shown();
void page_audio_effect_close_item_panel();

// Chroma key and views: the real pages.
#include "panelui/gui/pages/page_chroma_key.h"
#include "panelui/gui/pages/page_views.h"

// Input, image library, custom format.
bool page_input_position_is_shown();
bool page_img_lib_fore_is_active();
void page_logo_nudge_x(int direction, int amount);
void page_logo_nudge_y(int direction, int amount);
void page_custom_format_shortkey(int digit);
void page_custom_format_go_back();
// A step of a page not written yet, reached from its screen's binder: recorded as "name index"
// ("name" alone for index -1).
void page_step(const char* name, int index);
// The record configuration page's steps ("loaded", "unloaded", "check", "row", "bitrate",
// "format" with the channel or row; -1 for none); recorded.
void page_record_config_event(const char* step, int index);
// Opens the custom format screen (origin 1: the OUTPUT screen); recorded.
void page_custom_format_open(int origin);
// The custom format page's callbacks, attached by the screen's own binder. Until the page lands
// each notes the event codes it acts on (screen loaded and unloaded; clicked), and the first load
// runs page_custom_format_event_init, which notes its call and makes the text area neither
// clickable nor click-focusable as the page does.
void page_custom_format_screen_event(lv_event_t* e);
void page_custom_format_back_event(lv_event_t* e);
void page_custom_format_arrow_right_event(lv_event_t* e);
void page_custom_format_arrow_left_event(lv_event_t* e);
void page_custom_format_event_init();
struct PageEventSeen {
    std::string callback;  // e.g. "page_custom_format_back_event"
    lv_event_code_t code;
};
// Oldest first; only the last 256 are kept.
const std::vector<PageEventSeen>& page_custom_format_events_seen();
// Tests: forgets the seen events and the first load.
void page_custom_format_reset();
