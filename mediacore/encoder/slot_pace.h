// When to look at a channel's mailbox slot.
//
// The logic gives no event when it frees a slot: the hand-over polls the state word. The logic
// frees the slot once per picture period (on its own picture clock), so after one free the next is
// not due for a period, and polling in between only costs wake-ups. SlotPace keeps the time of the
// last free and says how long the hand-over may sleep before it polls again: until a short margin
// before the next free is due. Time in microseconds of a monotonic clock; one object per channel
// run, used by the channel's encode thread only.
//
// A free found at the first poll after the sleep (the logic was there first) may have happened any
// time before; the estimate then keeps the expected time, so the polls stay locked to the logic's
// clock instead of drifting later by each sleep's overshoot. A free that polls have not found half
// a period after its time is looked for once a period from then on, a margin before each of the
// logic's picture times, so a logic that stops freeing the slot (or never runs) costs one wake-up
// a picture, not a poll every step.
#pragma once

#include <cstdint>

constexpr int64_t kSlotPollMarginUs = 200;  // polling starts this long before a free is due
constexpr int64_t kSlotPollStepUs = 10;     // the step between two polls

class SlotPace {
  public:
    // `period_us`: one picture of the channel's rate; 0 or less means "no estimate": always poll.
    explicit SlotPace(int64_t period_us = 0) : period_(period_us) {}

    // The slot was seen free at `now_us`; `seen_change` when a poll had found it still posted just
    // before (the free happened between the two looks).
    void freed(int64_t now_us, bool seen_change);
    // Microseconds to sleep before the next poll (0: poll now). `seen_posted` when a poll of this
    // picture already found the slot still posted; until then a free that is due is looked for at
    // once, however late the call (a slow encoder comes back to a slot freed long ago).
    int64_t sleep_before_poll(int64_t now_us, bool seen_posted) const;

  private:
    int64_t period_;
    bool known_ = false;
    int64_t last_free_ = 0;
};

// The pace of encode channel `chID` (0 to 3; any other id shares a pace that never sleeps), kept
// between the pictures of a run by that channel's encode thread.
SlotPace& channel_slot_pace(int chID);

// Sleeps until the next poll: as long as `pace` says, and at least the poll step (one sleep, so a
// free that is on time costs one wake-up).
void slot_pace_sleep(const SlotPace& pace, bool seen_posted);
