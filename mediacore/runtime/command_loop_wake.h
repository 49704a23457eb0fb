// Wakes the engine's command thread. The thread sleeps between passes until its next due work (a
// soft timer, a payload's time limit, its once-a-second ticks); every producer that hands it
// something to do from another thread notes it here: the command port's receive thread with each
// datagram, the local pipe's writer, a soft timer armed. The loop notes the count before a pass
// and waits for a newer one, so a note during the pass is not lost. Any thread.
#pragma once

#include <cstdint>

void command_loop_wake_note();
// How many notes so far.
uint64_t command_loop_wake_count();
// Waits until a note after `seen`, at most `timeout_ms`. True when a note ended the wait.
bool command_loop_wake_wait(uint64_t seen, uint32_t timeout_ms);
