// The LED table and the frames that carry it to the keypad board.
#include "panelui/devices/key_leds.h"

#include <algorithm>
#include <cstdio>

#include "panelui/devices/board_link.h"
#include "panelui/runtime/soft_timers.h"

namespace {

constexpr int kKeypadLink = 0;
constexpr int kFaderKeyFirst = 89;
constexpr int kFaderKeyLast = 98;
// Moves the fader keys' codes 89-98 to slots 73-82.
constexpr int kFaderSlotOffset = 16;
constexpr int kLastSlot = kKeyLedSlots - 1;
constexpr int kRangeSlotsMax = 63;  // the range frame's payload offset is one byte

struct Rgb {
    uint8_t r, g, b;
};

// Colour ids 0-11; any other id is white.
constexpr Rgb kColours[] = {
    {255, 255, 255}, {255, 0, 0},   {255, 127, 0}, {255, 255, 0},   {0, 255, 0}, {0, 255, 255},
    {0, 0, 255},     {127, 0, 255}, {255, 0, 255}, {255, 255, 255}, {0, 0, 0},   {127, 127, 127},
};
constexpr int kColourCount = sizeof kColours / sizeof kColours[0];

// Keys whose defaults are not mode 1 and black: the faders' own colours and TAKE in mode 0.
struct DefaultLed {
    int code;
    int mode;
    Rgb rgb;
};
constexpr DefaultLed kDefaultLeds[] = {
    {89, kLedModeNormal, {216, 104, 60}}, {90, kLedModeNormal, {182, 216, 60}},
    {91, kLedModeNormal, {104, 60, 216}}, {92, kLedModeNormal, {46, 150, 216}},
    {93, kLedModeNormal, {216, 60, 200}}, {94, kLedModeNormal, {60, 216, 172}},
    {95, kLedModeNormal, {60, 112, 216}}, {96, kLedModeNormal, {216, 174, 60}},
    {97, kLedModeNormal, {0, 181, 120}},  {98, kLedModeNormal, {2, 230, 255}},
    {60, kLedModeEnd, {255, 0, 0}},
};

struct LedSlot {
    uint8_t mode = kLedModeNormal;
    int32_t colour = kLedOff;
};

struct KeyLedTable {
    uint8_t level = kKeyLedLevel;
    LedSlot slots[kKeyLedSlots];
};

KeyLedTable g_table;
// What the console was last told of each slot (mode, colour; -1 before the first line), and the
// last key without an LED it was told of: a key set again as it was is not printed again.
struct PrintedLed {
    int mode = -1;
    int colour = -1;
};
PrintedLed g_printed[kKeyLedSlots];
int g_printed_unlit = -1;
// Shared by every payload frame (main thread only).
uint8_t g_send[kKeyLedFrameMax];

// Expects the payload in g_send with its last byte free for the sum; `length` counts that byte.
// The announcing frame, with the length low byte first, must go out before the raw bytes.
void frame_send(uint8_t sub, uint8_t d1, size_t length) {
    uart_link_write(kKeypadLink, kLedFrameCmd, sub, d1, static_cast<uint8_t>(length & 0xFF),
                    static_cast<uint8_t>(length >> 8));
    payload_checksum(g_send, length);
    uart_link_raw_send(kKeypadLink, g_send, length);
}

// Writes four bytes at `at` and returns the next free offset, so calls can be chained.
size_t put_rgb(size_t at, int mode, Rgb rgb) {
    g_send[at++] = static_cast<uint8_t>(mode);
    g_send[at++] = rgb.r;
    g_send[at++] = rgb.g;
    g_send[at++] = rgb.b;
    return at;
}

Rgb rgb_of(int colour) {
    return colour >= 0 && colour < kColourCount ? kColours[colour] : kColours[0];
}

constexpr uint8_t kLevelCmd = 0x26;
constexpr uint8_t kLevelSub = 1;
constexpr uint8_t kOptionSub = 5;
constexpr uint8_t kBoardRequestCmd = 0x68;
constexpr uint8_t kBoardRequest16 = 16;
constexpr uint8_t kFollowUpCmd = 0x22;

void defaults_follow_up() {
    key_led_follow_up_send();
}

constexpr int kFixedValue = 7;
bool g_flag = false;

}  // namespace

// Codes within the table are their own slot; only codes beyond it reach the fader range, where 89
// gives slot 73. -1 means the key has no LED, and callers must test for it before indexing.
int key_led_slot(int code) {
    if (code >= 0 && code <= kLastSlot) return code;
    if (code >= kFaderKeyFirst && code <= kFaderKeyLast) return code - kFaderSlotOffset;
    return -1;
}

void key_led_rgb(int colour, uint8_t rgb[3]) {
    const Rgb c = rgb_of(colour);
    rgb[0] = c.r;
    rgb[1] = c.g;
    rgb[2] = c.b;
}

// Changes the table only; the board sees it with the next range send. A key without an LED is
// ignored.
void key_led_set(int mode, int code, int colour) {
    const int slot = key_led_slot(code);
    if (slot < 0) return;
    g_table.slots[slot].mode = static_cast<uint8_t>(mode);
    g_table.slots[slot].colour = colour;
}

int key_led_colour_get(int code) {
    const int slot = key_led_slot(code);
    return slot < 0 ? kLedOff : g_table.slots[slot].colour;
}

int key_led_mode_get(int code) {
    const int slot = key_led_slot(code);
    return slot < 0 ? 0 : g_table.slots[slot].mode;
}

bool key_led_send(int first, int last) {
    const int from = key_led_slot(first);
    int to = key_led_slot(last);
    // An end code past the table that is not a fader key means the last slot. The first code gets
    // no such help and must have an LED.
    if (to < 0 && last > kLastSlot) to = kLastSlot;
    // Refuses an unknown start, a reversed range or more than 63 slots; nothing is sent then.
    if (from < 0 || to < from || to - from + 1 > kRangeSlotsMax) return false;
    const int count = to - from + 1;
    size_t at = 0;
    g_send[at++] = g_table.level;
    g_send[at++] = static_cast<uint8_t>(from);
    g_send[at++] = static_cast<uint8_t>(to);
    for (int s = from; s <= to; ++s)
        at = put_rgb(at, g_table.slots[s].mode, rgb_of(g_table.slots[s].colour));
    // Three leading bytes, four for each slot and one sum: one slot makes 8 bytes and 63 slots
    // make 256, whose last offset is 255.
    const size_t length = 4u * (count + 1);  // the bytes above and the sum
    frame_send(kLedSubRange, 0, length);
    return true;
}

void key_led_set_send(int mode, int code, int colour) {
    const int slot = key_led_slot(code);
    if (slot < 0) {
        // Repeated calls for the same key without an LED print one line; another such key in
        // between makes it print again.
        if (code != g_printed_unlit) std::printf("key=%d,0x%x\r\n", code, code);
        g_printed_unlit = code;
        return;
    }
    // The indicators set their keys again every second: only a change is printed.
    PrintedLed& printed = g_printed[slot];
    if (printed.mode != mode || printed.colour != colour) {
        std::printf("key=%d,0x%x\r\n", code, code);
        std::printf("led key=%d,0x%x\r\n", slot, slot);
        printed = PrintedLed{mode, colour};
    }
    // The table and the board are updated even when nothing was printed, so repeating a call sends
    // the LED state again.
    key_led_set(mode, code, colour);
    g_send[0] = g_table.level;
    put_rgb(1, mode, rgb_of(colour));
    // Six bytes: level, mode, three colour bytes and the sum. The slot travels in the frame's d1.
    frame_send(kLedSubOneKey, static_cast<uint8_t>(slot), 6);
}

// Sends every slot in one payload, with 0xFF in place of a slot number. The special colours go
// into the frame only: the table itself returns to LedSlot's defaults, so key_led_colour_get(89)
// then gives kLedOff.
void key_led_defaults_send() {
    g_table.level = kKeyLedLevel;
    for (LedSlot& slot : g_table.slots)
        slot = LedSlot{};
    size_t at = 0;
    g_send[at++] = g_table.level;
    for (int s = 0; s < kKeyLedSlots; ++s) {
        int mode = kLedModeNormal;
        Rgb rgb{0, 0, 0};
        // The list holds key codes while the loop runs over slots, so each code is converted
        // first: key 89 matches at slot 73.
        for (const DefaultLed& d : kDefaultLeds)
            if (key_led_slot(d.code) == s) {
                mode = d.mode;
                rgb = d.rgb;
            }
        at = put_rgb(at, mode, rgb);
    }
    frame_send(kLedSubOneKey, 0xFF, at + 1);
    // The board takes the follow-up frame once it has shown the defaults.
    soft_timer_start(defaults_follow_up, kLedDefaultsFollowUpMs);
}

// Uses two bytes for each slot, mode and colour id, where the other frames carry mode and RGB. The
// table takes the same values, so each key's earlier mode and colour are lost.
void key_led_all_set_compact_send(int colour) {
    size_t at = 0;
    g_send[at++] = g_table.level;
    for (LedSlot& slot : g_table.slots) {
        slot.mode = kLedModeNormal;
        slot.colour = colour;
        g_send[at++] = slot.mode;
        g_send[at++] = static_cast<uint8_t>(colour);
    }
    frame_send(kLedSubCompact, 0xFF, at + 1);
}

// Sends nothing, and keeps the record of printed lines, so a key set again as last printed stays
// silent.
void key_led_table_reset() {
    g_table = KeyLedTable{};
    g_flag = false;
}

// Stores the level as well as sending it, because later LED payloads start with the stored level.
void key_led_level_set(uint8_t level) {
    g_table.level = level;
    uart_link_send(kKeypadLink, kLevelCmd, kLevelSub, level, 0, 0);
}

uint8_t key_led_level_get() {
    return g_table.level;
}

// Stores the level without a frame of its own; the board gets it with the next LED payload.
void key_led_level_store(uint8_t level) {
    g_table.level = level;
}

void key_led_board_option_send(uint8_t value) {
    uart_link_send(kKeypadLink, kLevelCmd, kOptionSub, value, 0, 0);
}

void keypad_board_request_16_send() {
    uart_link_send(kKeypadLink, kBoardRequestCmd, kBoardRequest16, 1, 0, 0);
}

void key_led_follow_up_send() {
    uart_link_send(kKeypadLink, kFollowUpCmd, 0, 0, 0, 0);
}

// Both states overwrite the whole table, so switching the test off leaves the keys at kLedOff; a
// caller that wants the earlier colours must set them again.
void key_led_lamp_test(bool on) {
    key_led_all_set_compact_send(on ? kLedWhite : kLedOff);
}

bool key_led_payload_send(uint8_t data1, const uint8_t* payload, size_t length) {
    // One byte of g_send is kept for the sum, so the longest payload is kKeyLedFrameMax - 1 bytes.
    if (!payload || length + 1 > kKeyLedFrameMax) return false;
    // Copied as given: the stored level is not added, so the caller's bytes must already include
    // whatever leads the payload.
    std::copy(payload, payload + length, g_send);
    frame_send(kLedSubOneKey, data1, length + 1);
    return true;
}

int key_led_fixed_value_get() {
    return kFixedValue;
}

// Kept apart from the LED table, but key_led_table_reset clears it too.
void key_led_flag_set(bool on) {
    g_flag = on;
}

bool key_led_flag_get() {
    return g_flag;
}
