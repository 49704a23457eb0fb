// The front-panel operations that the mixer control calls, in their least form until the panel
// code exists: the T-bar state, the T-bar-mode exit and the custom-key LEDs.
#pragma once

#include <cstdint>

// The panel's T-bar position (0-1024) and the end (0 or 1) at which it rests.
void tbar_position_store(int pos);
int tbar_position_get();
void tbar_state_set(int end);
int tbar_state_get();

// The T-bar-mode exit as a soft-timer callback: prints "FPGA EXIT T-BAR MODE" and arms the end of
// the manual take, the layer-state query and the layer check, each 500 ms later.
void tbar_mode_exit_now();

// The ten custom-key LEDs (codes 11-20) to mode 10. Their sending to the keypad board arrives with
// the panel.
void custom_key_leds_off();
int custom_key_led_mode_get(int key);

// Tests: the state above back to its start.
void mixer_panel_pending_reset();
