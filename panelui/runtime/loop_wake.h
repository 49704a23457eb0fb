// Wakes the main loop from other threads: a producer that hands the loop something to do (bytes
// of a link, a remote frame, a task) notes it, and a loop waiting for its next due work returns at
// once. Any thread.
#pragma once

#include <cstdint>

void loop_wake_note();
// How many notes so far.
uint64_t loop_wake_count();
// Waits until a note after `seen` or `timeout_ms`.
void loop_wake_wait(uint64_t seen, uint32_t timeout_ms);
