// Take, transition and safe-signal operations for maintenance tools; nothing in the program calls
// them yet. Main thread only.
#pragma once

#include <cstdint>

// "resetOutput\r": the stored view files removed, the output settings and the four output windows
// back to their defaults (the windows cover the whole output), a cut (120/0 with d2 = 1) and the
// safe signal reset.
void output_reset();

// 120/36 with the three argument bytes as given (d1 on/off, d2 type, d3 port); nothing stored.
bool safe_signal_raw_send(uint8_t d1, uint8_t d2, uint8_t d3);
// Request 120/37: the answer's data word (0 when the mixer is silent).
uint32_t safe_signal_state_request();

// Whether the safe signal is on with this type.
bool pgm_safe_signal_is(int type);

// 120/6 with the effect, leaving the stored effect (UserSetting byte 402) as it is.
bool transition_effect_send(int effect);

// Request 120/0 with d1 = 1 (apply the PST layer changes), then request 120/0 with d1 = 0.
void layer_apply_then_take_request();

// UserSetting byte 404 (the defaults write 50; nothing in the program reads it).
void output_byte_404_set(uint8_t value);
uint8_t output_byte_404_get();
