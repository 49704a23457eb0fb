// The key LEDs of the keypad board: the table that holds the mode and colour of every key's LED
// and the frames that show it, on serial link 0 (a frame, then its payload written raw; the
// payload's last byte is the sum of the others). The panel's updaters (panel/key_led_updaters.h)
// compute the colours from the mixer state; key actions, the indicators and remote commands set
// single LEDs directly. Frames go out at once and no answer is awaited; only the frame that
// follows the defaults is flow-controlled. Main thread only (the table and the send buffer have no
// lock).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kKeyLedSlots = 83;
constexpr uint8_t kKeyLedLevel = 100;
constexpr size_t kKeyLedFrameMax = 334;
constexpr uint32_t kLedStartDelayMs = 3000;
constexpr uint32_t kLedUpdateMs = 300;
constexpr uint32_t kKeyTestCycleMs = 1000;
constexpr uint32_t kLedDefaultsFollowUpMs = 50;

// LED modes.
constexpr int kLedModeEnd = 0;     // with colour 10 at the end of CUT and TAKE
constexpr int kLedModeNormal = 1;  // state display
constexpr int kLedModeBusy = 3;    // TAKE while a take runs, the custom key just used

// Colour ids (see the RGB table in the .cpp).
constexpr int kLedRed = 1;
constexpr int kLedGreen = 4;
constexpr int kLedBlue = 6;
constexpr int kLedWhite = 9;
constexpr int kLedOff = 10;

// Frames to the keypad board (cmd 0xF0 and the sub-command).
constexpr uint8_t kLedFrameCmd = 0xF0;
constexpr uint8_t kLedSubOneKey = 0x24;  // also the all-keys RGB frame (data1 0xFF)
constexpr uint8_t kLedSubRange = 0x25;
constexpr uint8_t kLedSubCompact = 0x23;

// Colour ids of the input key rows as the tally reads them.
constexpr int kKeyLedProgram = kLedRed;         // program row: on program
constexpr int kKeyLedPreview = kLedGreen;       // preview row: on preview
constexpr int kKeyLedPreviewChosen = kLedBlue;  // preview row: the selected preview input
constexpr int kKeyLedOff = kLedOff;
constexpr int kInputKeyCount = 6;

// LED slot of a key code: 0-82 themselves, the fader keys 89-98 slots 73-82; -1 for no LED.
int key_led_slot(int code);
// RGB bytes of a colour id (unknown ids are white).
void key_led_rgb(int colour, uint8_t rgb[3]);

// Stores one key's mode and colour; sends nothing.
void key_led_set(int mode, int code, int colour);
// Sends keys first-last as one range frame; false (nothing sent) when last < first.
bool key_led_send(int first, int last);
// Stores one key and sends its one-key frame at once. The key and its slot are printed when the
// key's mode or colour differ from what was printed for it last.
void key_led_set_send(int mode, int code, int colour);
int key_led_colour_get(int code);
int key_led_mode_get(int code);

// Every slot mode 1 colour 10, the all-keys frame with the default colours, and 50 ms later the
// 0x22/0 frame.
void key_led_defaults_send();
// Every slot mode 1 with one colour, sent as the compact all-keys frame.
void key_led_all_set_compact_send(int colour);

// The board-wide frames nothing in the program sends yet (kept for the board's tools).
// The LED level: kept in the table (every later frame carries it) and sent as 0x26/1 (data1).
void key_led_level_set(uint8_t level);
uint8_t key_led_level_get();
// The level kept in the table only; no frame.
void key_led_level_store(uint8_t level);
// Frame 0x26/5 with one data byte.
void key_led_board_option_send(uint8_t value);
// Frame 0x68/16 with data1 1.
void keypad_board_request_16_send();
// Frame 0x22/0 (also sent after the defaults).
void key_led_follow_up_send();

// A lamp test: every key white (on) or off, sent as the compact all-keys frame.
void key_led_lamp_test(bool on);
// A one-key payload frame (0xF0/0x24) with the caller's data1 and payload (the sum is added);
// false and nothing sent when the payload and its sum would exceed kKeyLedFrameMax bytes.
bool key_led_payload_send(uint8_t data1, const uint8_t* payload, size_t length);
// Kept for the board's tools: a fixed value (7) and a one-bit flag.
int key_led_fixed_value_get();
void key_led_flag_set(bool on);
bool key_led_flag_get();

// Tests: the table back to its start.
void key_led_table_reset();
