// The front-panel operations that the board links deliver to, in their least form until the panel
// itself is built: each event is kept as a pending event for the panel's key task to take.
#pragma once

#include <cstdint>

enum class PanelEventKind { Key, Fader, Rocker, Encoder, TBar, TBarModeExit };

struct PanelPendingEvent {
    PanelEventKind kind = PanelEventKind::Key;
    int a = 0;  // key / channel / flags / encoder / state
    int b = 0;  // state / value low / x / direction / position low
    int c = 0;  // step / value high / y / steps / position high
};

void keypad_key_event_put(uint8_t key, uint8_t state, uint8_t step);
void fader_event_put(uint8_t channel, uint8_t value_low, uint8_t value_high);
void rocker_event_put(uint8_t flags, uint8_t x, uint8_t y);
void rotary_encoder_event_put(int encoder, uint8_t direction, uint16_t steps);
void tbar_event_put(uint8_t state, uint8_t position_low, uint8_t position_high);
void tbar_mode_exit();

// True while the keypad is locked; board take frames are then ignored.
bool keypad_lock_check();
void keypad_lock_set(bool locked);

// The oldest pending event (main thread); false when there is none.
bool panel_event_take(PanelPendingEvent& event);
void panel_events_clear();
