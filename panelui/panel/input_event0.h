// The reader of the evdev device /dev/input/event0 (below the device root): nothing in the program
// starts it. Started, it switches the device's 15 LEDs off and counts relative-axis reports in one
// signed counter that a caller takes. One detached thread; the counter is atomic.
#pragma once

// Starts the reader as a detached thread.
void input_event0_start();
// The reader itself (runs until a read fails).
void input_event0_reader();

// A relative report's value: 0 sets the counter to 0; a positive value adds 1 unless the counter
// is negative (then 0), a negative one subtracts 1 unless it is positive (then 0).
void input_rel_count_add(int value);
// The counter, cleared.
int input_rel_count_take();
