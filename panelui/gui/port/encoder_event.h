// The pending encoder event: the front panel's key dispatch leaves the main encoder's turn (keys 77
// and 78 with a step) or push (key 73 with its key state) here, and the GUI's encoder device takes
// it at its next paced read. One event is kept; a newer one replaces an untaken one.
//
// Thread: both sides run on the main thread today, but the event is only ever read or written
// while gui_mutex() is held, so a take never sees half an event.
#pragma once

#include <cstdint>
#include <mutex>

struct PendingEncoderEvent {
    uint32_t key_value = 0;  // 73 push, 77 towards previous, 78 towards next
    uint32_t key_state = 0;  // 0 none, 1 released, 2 pressed, 4 repeat, 8 long, 16 long repeat
    uint32_t key_step = 0;   // detents, 1 for the push
};

// The GUI mutex (also the encoder mutex of the start-up).
std::mutex& gui_mutex();
// Guarded by gui_mutex().
extern PendingEncoderEvent lv_keyEvent;
// Takes the pending event under the mutex and clears it; all 0 when nothing was pending.
PendingEncoderEvent encoder_pending_take();
