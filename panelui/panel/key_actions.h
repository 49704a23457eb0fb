// The key actions: what a panel key does to the mixer when it is released after a short press
// (sources, takes and cuts, layers and PIP layouts, views, audio-follow-video and mute, effect and
// duration, logo, background, fade to black) and the user-assignable custom keys. Pages and the
// cloud commands call some of them directly. Main thread.
#pragma once

#include <cstdint>

constexpr int kKeyCustomFirst = 11;
constexpr int kKeyCustomLast = 20;
constexpr int kKeyView1 = 31;
constexpr int kKeyView10 = 40;
constexpr int kKeyCut = 50;
constexpr int kKeyTake = 60;
constexpr int kKeyChroma = 28;
constexpr uint32_t kCutLedMs = 200;
constexpr uint32_t kCustomLedRestoreMs = 3000;
constexpr uint32_t kSourceQueryDelayMs = 200;

// The action of key code 1-68; other codes do nothing.
void panel_key_action(int code, uint32_t step);

// Preview source (input 0-5) on the layer the preview keys act on.
void pst_input_set(int input);
// Custom key action codes, index 0-9 (CUSTOM_10 is index 0); other indexes: set ignored, get 0.
void custom_key_set(int index, int code);
int custom_key_get(int index);
// VIEW key n (0-9): recall, and (long press) save.
void view_key_recall(int view);
void view_key_save(int view);
void pip_layout_key(int mode);
void layer_fullscreen_key();
// The still picture switched on or off, as the background and logo keys switch theirs (no key
// runs it; the still needs its picture file, see still_enable_set).
void still_key_toggle();
// The factory assignment of the custom keys: CUSTOM_1 .. CUSTOM_8 (indexes 1-8) get the program
// safe-signal kinds 11, 17, 18, 12, 13, 14, 15, 16; CUSTOM_9 and CUSTOM_10 keep theirs.
void custom_keys_factory_assign();
// Every custom key LED off (mode 1, colour 10), sent as one range 11-20.
void custom_key_leds_off();

// Tests: the previous custom key back to its start.
void key_actions_state_reset();
