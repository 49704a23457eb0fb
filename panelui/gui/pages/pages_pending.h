// The few page operations the mixer control calls, in their least form until the pages exist:
// each keeps what the page would show so that it can be read back.
#pragma once

#include <cstdint>
#include <string>

#include "lvgl.h"

// Sets the home screen's format label of input 0-5 to input_format_text(input).
void page_pvw_input_format_refresh(int input);
// The label text as last set ("" before any); "" for inputs outside 0-5.
std::string page_pvw_input_format_label(int input);
// Tests: every label back to "".
void page_pvw_input_format_labels_clear();

// Re-highlights the current transition effect while the effect screen is shown; no screen is
// shown yet, so nothing happens.
void page_effect_refresh_if_shown();

// Writes the glyphs the interface's texts use (noted in the pending-call trace).
void lang_dump_glyphs();
// The output page's record command (0 stops a running recording; noted in the trace) and the
// recording duration it shows, in seconds.
void page_output_record_cmd(int on);
uint32_t page_output_record_seconds();
void page_output_record_seconds_set(uint32_t seconds);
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
