// The pending encoder event: the front panel's key dispatch leaves the main encoder's turn (keys 77
// and 78 with a step) or push (key 73 with its key state) here, and the GUI's encoder device takes
// it at its next paced read. One event is kept; a newer one replaces an untaken one, but a push's
// release never replaces its untaken press.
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
// Leaves an event for the encoder device (gui_mutex() held). A newer event replaces an untaken
// one, except that a release whose press is still untaken waits behind the press: a push
// pressed and released between two reads of the device (the main loop busy, or sleeping through
// a CUT) is still one push.
void encoder_pending_set(const PendingEncoderEvent& event);
// Forgets the pending event and a release waiting behind it (gui_mutex() held).
void encoder_pending_clear();
// Takes the pending event under the mutex and clears it (a waiting release becomes the pending
// event); all 0 when nothing was pending.
PendingEncoderEvent encoder_pending_take();
