// The pending encoder event: the front panel's key dispatch leaves the main encoder's turn (keys 77
// and 78 with a step) or push (key 73 with its key state) here, and the GUI's encoder device takes
// it at its next paced read, one event per read (a push's press and its release at one), in the
// order they came (see InputQueue): a push pressed and released between two reads is still a press
// and then a release, and a turn never hides an untaken push. Only a turn repeating the untaken
// turn before it is folded into it.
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
// Leaves an event for the encoder device behind the untaken ones (gui_mutex() held).
void encoder_pending_set(const PendingEncoderEvent& event);
// Forgets every untaken event (gui_mutex() held).
void encoder_pending_clear();
// Takes the oldest untaken event under the mutex; all 0 when nothing was pending.
PendingEncoderEvent encoder_pending_take();
// True when the release of the taken push waits right behind it (takes the mutex): the device
// then reads it at once, so a push pressed and released between two reads is one read.
bool encoder_pending_release_waits(const PendingEncoderEvent& taken);
