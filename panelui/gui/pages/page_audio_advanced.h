// The microphone screen's page: MIC 1, MIC 2 or LINE IN (stepped with the arrows) with a Gain
// panel (microphone type and gain steps of 3 dB, or LINE IN's port gain in dB) and an Advanced
// panel (one button per effect, green while that effect is on, opening the effect page). Edits go
// to the mixer's audio settings and the audio-effect board; the board's settings are saved 2000 ms
// after the last edit at the earliest. Main thread.
#pragma once

#include <cstdint>

#include "lvgl.h"

constexpr uint32_t kAudioDirtyDelayMs = 2000;
constexpr int kLineInGainMin = -60;
constexpr int kLineInGainMax = 12;
constexpr int kMicGainStepMax = 15;

// Effect type of the effect page: 1 Equalizer, 2 Reverb, 3 Echo, 4 Voice Fusion, 5 Noise
// Reduction.
enum AudioEffectPageType : int {
    kAudioEffectEq = 1,
    kAudioEffectReverb = 2,
    kAudioEffectEcho = 3,
    kAudioEffectVoice = 4,
    kAudioEffectDenoise = 5,
};
void page_audio_effect_type_set(int type);
int page_audio_effect_type_get();

// Source stepping among 4, 5, 6 (MIC 1, MIC 2, LINE IN).
int page_audio_advanced_next_source(int source);
int page_audio_advanced_prev_source(int source);

// Widget steps (bound by the screen's binder).
void page_audio_advanced_loaded();
void page_audio_advanced_unloaded();
void page_audio_advanced_menu_event(lv_event_t* e);    // Gain / Advanced: CLICKED or FOCUSED
void page_audio_advanced_source_event(lv_event_t* e);  // next / previous
void page_audio_advanced_type_event(lv_event_t* e);    // Condenser, Dynamic, Instrument
void page_audio_advanced_gain_event(lv_event_t* e);    // minus / plus
void page_audio_advanced_effect_event(lv_event_t* e);  // the five effect buttons
void page_audio_advanced_panel_back(lv_event_t* e);

// Panel refreshes.
void page_audio_advanced_gain_refresh();
void page_audio_advanced_effects_refresh();
// The gain label's text for the selected source ("%d dB").
void page_audio_advanced_gain_text(char* out, int size);

// The left panel again (styles, group, title) with `widget` focused.
void page_audio_advanced_left_reset_focus(lv_obj_t* widget);
// Enters a right panel by number: 0 Gain, 1 Advanced (its group; the panel is not shown again).
// Other numbers: nothing.
void page_audio_advanced_panel_enter(int which);
// The right-panel-entered flag cleared (the next type or gain click enters the panel first).
void page_audio_advanced_right_entered_clear();
bool page_audio_advanced_right_entered();

// Tests: the page memory and the effect type back to their start.
void page_audio_advanced_reset();
