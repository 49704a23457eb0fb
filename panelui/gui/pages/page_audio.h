// The audio mixer screen's page: the source list on the left; on the right the panel of the
// source in focus with its state (MIX always, AFV audio-follow-video, or OFF) and its volume, or
// the PROGRAM and MULTI-VIEW volumes for OUTPUT. It also keeps the selected audio source that the
// microphone and effect pages work on.
//
// Source codes: 0-3 IN 1-IN 4, 7 IN 5, 8 IN 6, 4 MIC 1, 5 MIC 2, 6 LINE IN, 11 OUTPUT (also the
// mixer's audio positions; 11 PROGRAM and 12 MULTI-VIEW are the output volumes). Main thread.
#pragma once

#include <cstdint>

#include "lvgl.h"

constexpr int kAudioVolumeStep = 5;
constexpr int kAudioVolumeMax = 100;

constexpr int kAudioSourceLineIn = 6;
constexpr int kAudioSourceOutput = 11;
constexpr int kAudioPositionProgram = 11;
constexpr int kAudioPositionMultiView = 12;

// The selected source, shared with the microphone and effect pages (the low byte is kept).
int page_audio_selected_input_get();
void page_audio_selected_input_set(int code);

// State changes of a source (AFV for video inputs only; the mix mask goes out with selector 0,
// then 1). Each refreshes the state indicator when the audio screen shows that source.
void page_afv_audio_input_event(int source);
void page_afv_off_audio_input_event(int source);
void page_mix_audio_input_event(int source);
void page_mix_off_audio_input_event(int source);
// The AFV index of a video input (0-5), -1 for any other source.
int page_audio_afv_index(int source);

// Refreshes from outside (panel keys, faders, cloud commands).
void page_afv_audio_input_refresh_if_shown(int source);
void page_afv_audio_input_volume_refresh(int position);
void page_afv_audio_input_state_refresh();
bool page_afv_audio_input_is_active();
// The UP and DOWN keys: nothing to do on this page; the argument comes back.
int page_afv_audio_input_key_up(int value);
int page_afv_audio_input_key_down(int value);

// Volume of a position lowered (up == 0) or raised by 5 x count, kept within 0-100, then its
// slider refreshed (while the audio screen shows that position).
void page_afv_audio_input_volume_step(int position, int up, int count);
// The title label set to the text of `widget`'s first child label (nothing when it has none).
void page_afv_audio_input_title_from(lv_obj_t* widget);
// A list button selected and the list group filled with it focused, styles left as they are.
void page_afv_audio_input_select_plain(lv_obj_t* button);

// Widget steps (bound by the screen's binder).
void page_afv_audio_input_loaded();
void page_afv_audio_input_unloaded();
void page_afv_audio_input_list_event(lv_event_t* e);    // CLICKED or FOCUSED
void page_afv_audio_input_state_event(lv_event_t* e);   // MIX, AFV, OFF clicked
void page_afv_audio_input_volume_event(lv_event_t* e);  // a slider's VALUE_CHANGED
void page_afv_audio_input_panel_back();
// The microphone-page button: the list button is kept for the return.
void page_afv_audio_input_keep_selection(lv_event_t* e);

// Read-outs for tests and tools.
lv_obj_t* page_afv_audio_input_remembered();
bool page_afv_audio_input_right_entered();
// Tests: the page's memory and the selection back to their start.
void page_afv_audio_input_reset();
