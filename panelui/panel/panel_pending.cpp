#include "panelui/panel/panel_pending.h"

#include <atomic>

#include "panelui/runtime/pending_calls.h"

namespace {

// Written by the main thread; read by the main thread and the home screen.
std::atomic<int> g_colours[2][kInputKeyCount] = {
    {kKeyLedOff, kKeyLedOff, kKeyLedOff, kKeyLedOff, kKeyLedOff, kKeyLedOff},
    {kKeyLedOff, kKeyLedOff, kKeyLedOff, kKeyLedOff, kKeyLedOff, kKeyLedOff},
};

constexpr int kKeyLedSlots = 128;
constexpr int kLedUnset = 10;
int g_led_colour[kKeyLedSlots];
bool g_leds_ready = false;
int g_key_test = 0;

void leds_ready() {
    if (g_leds_ready) return;
    for (int& c : g_led_colour)
        c = kLedUnset;
    g_leds_ready = true;
}

bool valid(int row, int index) {
    return row >= 0 && row <= 1 && index >= 0 && index < kInputKeyCount;
}

}  // namespace

int input_key_led_color_get(int row, int index) {
    int r = row != 0 ? 1 : 0;
    if (!valid(r, index)) return kKeyLedOff;
    return g_colours[r][index].load(std::memory_order_relaxed);
}

void input_key_led_color_store(int row, int index, int colour) {
    if (!valid(row, index)) return;
    g_colours[row][index].store(colour, std::memory_order_relaxed);
}

void input_key_leds_reset() {
    for (auto& row : g_colours)
        for (auto& colour : row)
            colour.store(kKeyLedOff, std::memory_order_relaxed);
}

void key_led_set_send(int mode, int key, int colour) {
    leds_ready();
    pending_note("key_led %d %d %d", mode, key, colour);
    if (key >= 0 && key < kKeyLedSlots) g_led_colour[key] = colour;
}

int key_led_colour_get(int key) {
    leds_ready();
    return key >= 0 && key < kKeyLedSlots ? g_led_colour[key] : kLedUnset;
}

void key_test_mode_set(int on) {
    g_key_test = on;
}

int key_test_mode_get() {
    return g_key_test;
}

void panel_pending_reset() {
    g_key_test = 0;
    g_leds_ready = false;
}
