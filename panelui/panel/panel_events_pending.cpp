/*
 * Packs each input into a kind and three integers and queues it first in, first out, until
 * panel_event_take removes it. The lock flag is only stored here: events are queued whether or not
 * it is set.
 */
#include "panelui/panel/panel_events_pending.h"

#include <cstdio>
#include <deque>

namespace {

std::deque<PanelPendingEvent> g_events;
bool g_keypad_locked = false;
// Events nobody takes must not pile up for ever.
constexpr size_t kMaxPending = 64;

void put(PanelEventKind kind, int a, int b, int c) {
    // Making room before adding holds the queue at 64: a 65th untaken event pushes out the oldest,
    // so the newest input survives.
    if (g_events.size() >= kMaxPending) g_events.pop_front();
    g_events.push_back(PanelPendingEvent{kind, a, b, c});
}

}  // namespace

void keypad_key_event_put(uint8_t key, uint8_t state, uint8_t step) {
    put(PanelEventKind::Key, key, state, step);
}
void fader_event_put(uint8_t channel, uint8_t value_low, uint8_t value_high) {
    put(PanelEventKind::Fader, channel, value_low, value_high);
}
void rocker_event_put(uint8_t flags, uint8_t x, uint8_t y) {
    put(PanelEventKind::Rocker, flags, x, y);
}
void rotary_encoder_event_put(int encoder, uint8_t direction, uint16_t steps) {
    put(PanelEventKind::Encoder, encoder, direction, steps);
}
void tbar_event_put(uint8_t state, uint8_t position_low, uint8_t position_high) {
    put(PanelEventKind::TBar, state, position_low, position_high);
}
void tbar_mode_exit() {
    std::printf("FPGA EXIT T-BAR MODE\r\n");
    put(PanelEventKind::TBarModeExit, 0, 0, 0);
}

bool keypad_lock_check() {
    return g_keypad_locked;
}
void keypad_lock_set(bool locked) {
    g_keypad_locked = locked;
}

bool panel_event_take(PanelPendingEvent& event) {
    // On an empty queue the caller's event keeps its old contents, so check the result before
    // using it.
    if (g_events.empty()) return false;
    event = g_events.front();
    g_events.pop_front();
    return true;
}

void panel_events_clear() {
    g_events.clear();
}
