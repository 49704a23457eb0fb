// Wakes the main loop from other threads: a producer that hands the loop something to do (bytes
// of a link, a remote frame, a task) notes it, and a loop waiting for its next due work returns at
// once. Any thread.
#pragma once

#include <cstdint>

void loop_wake_note();
// Wakes the loop for one pass, for something that pass handles whole (an answer of the engine
// that a once-a-second poll asked for): it does not keep the loop at its quick pace.
void loop_wake_once();
// How many notes so far (both kinds), and how many of them were loop_wake_note.
uint64_t loop_wake_count();
uint64_t loop_wake_paced_count();
// Waits until a note after `seen` or `timeout_ms`.
void loop_wake_wait(uint64_t seen, uint32_t timeout_ms);
