// The little of the front panel that the control core reads before the keypad code is in place:
// the colour last applied to each input key LED of the preview and program rows.
//
// The keypad's LED task stores the colours here as it lights the keys; until it exists every key
// reads as off.
#pragma once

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
