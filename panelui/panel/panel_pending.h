// The little of the front panel that the rest of the program uses before the keypad and
// audio-effect board code is in place: the colour last applied to each input key LED of the
// preview and program rows, the key LEDs and the key test mode. Calls without an effect of their
// own are noted in the pending-call trace.
//
// The keypad's LED task stores the colours here as it lights the keys; until it exists every key
// reads as off.
#pragma once

#include <cstdint>

// Colour ids of the input key LEDs as the tally reads them.
constexpr int kKeyLedProgram = 1;        // program row: on program
constexpr int kKeyLedPreview = 4;        // preview row: on preview
constexpr int kKeyLedPreviewChosen = 6;  // preview row: on preview and the selected input
constexpr int kKeyLedOff = 10;

constexpr int kInputKeyCount = 6;

// Colour id of input key `index` (0-5) in the preview row (row 0) or the program row (row 1);
// kKeyLedOff for an index outside 0-5.
int input_key_led_color_get(int row, int index);

// Notes the colour applied to an input key; other rows and indices are ignored.
void input_key_led_color_store(int row, int index, int colour);

// Every input key back to off (tests, LED defaults).
void input_key_leds_reset();

// A key LED of the keypad board, and the colour last set for it (10 before any).
void key_led_set_send(int mode, int key, int colour);
int key_led_colour_get(int key);
void key_test_mode_set(int on);
int key_test_mode_get();
// Tests: the key LEDs and the key test mode back to their start.
void panel_pending_reset();
