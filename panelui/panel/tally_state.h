// Tally of the six inputs, derived from the colours of the front panel's input keys, and the
// separate tally of the PTZ cameras on inputs 1-4.
//
// The main thread writes the tables; the tally server and the PTZ tally thread read them without a
// lock. Every state is one byte, so a reader may see a mix of old and new states but never a torn
// one.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kTallyInputs = 6;
constexpr int kCameraTallyInputs = 4;

// States of tally_states.
constexpr uint8_t kTallyNone = 0;
constexpr uint8_t kTallyProgram = 1;
constexpr uint8_t kTallyPreview = 2;
// States of camera_tally.
constexpr uint8_t kCameraTallyNone = 0;
constexpr uint8_t kCameraTallyProgram = 1;
constexpr uint8_t kCameraTallyPreview = 3;

// "TALLY OK " + six digits + CR LF.
constexpr size_t kTallyReplyLength = 17;

// Recomputes both tables from the input key LEDs (program wins over preview) and sets the
// camera-tally changed flag to 2.
void tally_states_update();

// Stores a state for input index 0-5. Other indices, and states that are not one digit of the
// reply (above 2), are ignored so that the reply keeps its 17 bytes.
void tally_state_set(int index, int state);
// The state of input index 0-5; 0 for any other index.
int tally_state_get(int index);

// Writes the reply (no terminator) into `buffer`, which holds at least kTallyReplyLength bytes;
// returns its length.
int tally_reply_build(char* buffer);

// The PTZ cameras' tally of inputs 1-4 (index 0-3); 0 for any other index.
int camera_tally_get(int index);
// The changed flag that tally_states_update raises to 2 and the PTZ tally thread lowers.
int camera_tally_changed_get();
void camera_tally_changed_set(int flag);

// Both tables and the flag back to 0 (tests).
void tally_reset();
