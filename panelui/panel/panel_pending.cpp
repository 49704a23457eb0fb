#include "panelui/panel/panel_pending.h"

#include <atomic>

namespace {

// Written by the main thread; read by the main thread and the home screen.
std::atomic<int> g_colours[2][kInputKeyCount] = {
    {kKeyLedOff, kKeyLedOff, kKeyLedOff, kKeyLedOff, kKeyLedOff, kKeyLedOff},
    {kKeyLedOff, kKeyLedOff, kKeyLedOff, kKeyLedOff, kKeyLedOff, kKeyLedOff},
};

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
