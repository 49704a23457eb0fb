// The audio effect screen's page: one effect (the effect type of the microphone page) of the
// effect channel that follows the selected source (MIC 1 = 0, MIC 2 = 1, LINE IN = 2, any other
// source 0). Each effect shows up to six items as tiles (name, value, arc, minus and plus, the
// tile opening an editing panel), or for noise reduction one level slider. Every change goes to
// the audio-effect board at once; the board's settings are saved through its dirty timer.
//
// Items are numbered 1-6 as the tiles. Held minus and plus buttons repeat on every fourth
// PRESSING event and speed up at the long press (level 1) and its repeat (level 2). Main thread.
#pragma once

#include "lvgl.h"

constexpr int kAudioEffectItems = 6;
constexpr int kEnterKey = 73;

// One item of an effect: its name, board variable (and equaliser band), value format and the
// step sizes of speed levels 1 and 2.
struct AudioEffectItem {
    int text_id;
    int variable;
    int band;
    const char* format;
    int step1;
    int step2;
};
// The item of (type, 1-6), or null when the effect has no such item.
const AudioEffectItem* page_audio_effect_item(int type, int item);
int page_audio_effect_item_count(int type);
// Step of a speed level (0 always 1) for an item of the current effect; 1 for an unknown item.
int page_audio_effect_step_size(int item, int level);
// The encoder's turn count as a step: above 5 the level-2 step, above 2 the level-1 step, else
// the count itself.
int page_audio_effect_count_step(int item, int count);

// The effect channel of the selected source.
int page_audio_effect_channel();
// An item's value as the user sees it (stored / scale), its bounds and scale.
int page_audio_effect_item_shown(int item);
void page_audio_effect_item_bounds(int item, int* lower, int* upper);
int page_audio_effect_item_scale(int item);
// The item's value text ("%dHz", "%ddB", "%d%%", "%dms").
void page_audio_effect_item_text(int item, char* out, int size);

// One step of an item of the current effect (clamped at its bounds; Delay never above Max Delay,
// Max Delay never below Delay); sent, the tile refreshed, the dirty timer armed.
void page_audio_effect_item_plus_value(int item, int step);
void page_audio_effect_item_minus_value(int item, int step);
// Sets an item to a shown value as the editing slider does.
void page_audio_effect_item_set_value(int item, int shown);

// Shows an effect: panels, tiles, input group, values and enables; the editing panel closes.
void page_audio_effect_show_type(int type);
void page_audio_effect_title_show();
void page_audio_effect_enable_view_refresh();
// Value text, name and arc of one tile (and the editing panel's slider and value when it shows
// that item).
void page_audio_effect_tile_refresh(int item);
// Opens the editing panel of an item (the slider alone in the group, ENTER queued for the
// encoder).
void page_audio_effect_item_panel_open(int item);
bool page_audio_effect_item_panel_is_shown();
void page_audio_effect_close_item_panel();
int page_audio_effect_item_panel_item();

// True while the editing panel shows and the encoder edits its slider (the group is in edit mode
// on it).
bool page_audio_effect_item_slider_editing();
// The input group with only the editing slider.
void page_audio_effect_slider_group();
// The editing panel hidden alone (group and tiles stay).
void page_audio_effect_item_panel_hide();
// The noise-reduction level slider alone.
void page_audio_effect_denoise_slider_refresh();
// Screen unloaded: nothing to do.
void page_audio_effect_unloaded();

// Encoder turns while the editing panel shows: 1 when used, else 0 (the turn moves the focus).
int page_audio_effect_encoder_plus(int count);
int page_audio_effect_encoder_minus(int count);

// Speed level and the minus and plus press counters of the held buttons.
int page_audio_effect_speed_level();

// The callbacks that the screen's builder registers.
void page_audio_effect_screen_event(lv_event_t* e);
void page_audio_effect_eq_power_event(lv_event_t* e);
void page_audio_effect_band_h_event(lv_event_t* e);
void page_audio_effect_band_m_event(lv_event_t* e);
void page_audio_effect_band_l_event(lv_event_t* e);
void page_audio_effect_enable_event(lv_event_t* e);
void page_audio_effect_back_event(lv_event_t* e);
void page_audio_effect_arrow_right_event(lv_event_t* e);  // steps the effect type back
void page_audio_effect_arrow_left_event(lv_event_t* e);   // steps the effect type on

// Tests: the page's state back to its start (the handlers are registered again on the next load).
void page_audio_effect_reset();
