// The CUSTOM FORMAT screen's page: a numeric keypad for a width, height and frame rate. Opened from
// the OUTPUT screen (mode 1) it sets the custom output format and switches the output to it;
// opened from IN 1 or IN 2 on the INPUT screen (mode 0) it writes a custom EDID into that HDMI
// input or restores the default one. The CUSTOM keys type the digits. Main thread only.
//
// An output format is "Set OK!" only once the media engine runs it: a refusal (at once, or the
// engine's) shows its reason in red and the fields of the format in use; meanwhile the message is
// empty. A change the engine does not answer within kFormatAnswerLimitMs is given up (undone).
#pragma once

#include <cstdint>

#include "lvgl.h"

constexpr uint32_t kPixelClockMax = 59999;  // in 10 kHz: below 600 MHz
constexpr uint32_t kEdidResetDelayMs = 100;

void page_custom_format_open(int mode);
void page_custom_format_go_back();
// CUSTOM key 0-9 (keys 1 to 10): clicks digit "1"-"9", "0".
void page_custom_format_shortkey(int key);
void page_custom_format_init_main_group();

// The callbacks the screen's builder registers (screen, back, right and left arrow).
void page_custom_format_screen_event(lv_event_t* e);
void page_custom_format_back_event(lv_event_t* e);
void page_custom_format_arrow_right_event(lv_event_t* e);
void page_custom_format_arrow_left_event(lv_event_t* e);
// Attaches the keypad's callbacks (the first screen load does it once).
void page_custom_format_event_init();

// Pieces of the page that nothing calls on their own yet.
// Key LEDs of the CUSTOM keys (key codes 11-20): on (mode 9) or off (mode 10), sent to the board.
void page_custom_format_key_leds(int on);
// The mode (1 output, 0 EDID), stored modulo 2 without loading the screen.
void page_custom_format_mode_set(int mode);
int page_custom_format_mode_get();
// The Enable switch checked or not (nothing is sent).
void page_custom_format_enable_switch_set(int on);
// The field of a value button chosen (width when it is none of them).
void page_custom_format_field_choose_by_btn(lv_obj_t* button);
// The stored custom width, height and rate again, in the labels and the entry field.
void page_custom_format_values_reload();
void page_custom_format_typing_end();
// The output's custom format switch: on or off, toggled, read; each redraws the Enable switch.
void page_custom_format_custom_enable(int on);
void page_custom_format_custom_toggle();
int page_custom_format_custom_is_on();
// The switch redrawn from the output's state alone.
void page_custom_format_custom_show();
// State clears: typing and edited; the valid flag with the message.
void page_custom_format_typing_clear();
void page_custom_format_valid_clear();

// Read-outs for tests.
struct CustomFormatPageState {
    int mode = 1;
    uint16_t values[3] = {0, 0, 0};
    int field = 0;
    int port = 0;
    uint8_t typing = 0;
    uint8_t edited = 0;
    uint8_t valid = 0;
    lv_obj_t* last_target = nullptr;
    uint8_t events_bound = 0;
    // The output format change whose outcome the message waits for (0: none), and since when.
    uint32_t awaited = 0;
    uint32_t awaited_since_ms = 0;
};
const CustomFormatPageState& page_custom_format_state();
// Tests: the page back to its start (the toolkit was started again).
void page_custom_format_reset();
