// Board-status helpers that nothing in the program calls yet: a stop of the media engine's RTMP
// push and NDI output that remembers which of them ran, with its restart; the streaming display
// mode setter; a temperature read that keeps nothing; and five state tests that answer 1.
// Main thread.
#pragma once

// Switches the RTMP push off when the engine reports it running, and the NDI output off when the
// engine reports it on; remembers which of the two it stopped (a second stop adds to that).
void stream_outputs_stop_remember();
// Switches back on what the last stops remembered, then forgets it. False when nothing was
// remembered (nothing is sent).
bool stream_outputs_restart();
bool stream_outputs_push_remembered();
bool stream_outputs_ndi_remembered();

// The streaming display mode (UserSetting byte 1460: 1 horizontal, 0 vertical), then the streaming
// video configuration to the engine again.
void stream_display_mode_set(int on);

// Request 104/33: the temperature in degrees Celsius (answer d2), or -1 when the mixer is silent.
// Unlike device_temperature_read nothing is stored or printed.
int device_temperature_peek();

// Five state tests of the board status that answer 1 whatever the state.
int board_state_test_1();
int board_state_test_2();
int board_state_test_3();
int board_state_test_4();
int board_state_test_5();

// Tests: nothing remembered.
void stream_outputs_extras_reset();
