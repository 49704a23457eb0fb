// The logic's picture slots: the logic offers a channel one picture per period of the channel's
// rate, so a picture's time is the slot it was taken in, counted from the run's first picture on
// the monotonic clock. Hand-over times jitter with the machine's load; slot times do not, so two
// pictures never share a slot and a picture the channel could not take leaves exactly its period
// empty. A picture that rounds onto the slot before it (a late one followed by a prompt one) takes
// the next slot, as long as that lies less than two periods ahead of the hand-over; further ahead
// it keeps its hand-over time (a logic faster than the channel's rate never runs the time line
// far ahead).
// One object per channel run, used by the channel's encode thread only.
#pragma once

#include <cstdint>

class PictureSlots {
  public:
    // The channel's rate: `rate_num` / `rate_den` pictures per second (both above 0).
    PictureSlots(uint32_t rate_num, uint32_t rate_den);

    // The time (kUnitClockHz ticks) of a picture handed over at `now`.
    int64_t taken(int64_t now);
    // One period, kUnitClockHz ticks (rounded down).
    int64_t period() const;

  private:
    int64_t slot_offset(int64_t slot) const;

    uint32_t rate_num_;
    uint32_t rate_den_;
    bool started_ = false;
    int64_t origin_ = 0;
    int64_t last_slot_ = 0;
    int64_t last_time_ = 0;
};
