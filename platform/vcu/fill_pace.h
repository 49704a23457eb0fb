// When the encoder's worker looks at a held picture's fill count.
//
// The logic gives no event when it has written a picture handed over to it: the worker reads the
// picture's fill count. The logic writes each picture a short and steady while after its hand-over,
// so FillPace learns that delay from the last pictures (the latest of them, so that one look
// mostly finds the picture written) and says when to look: a margin before the fill is due, then
// every kFillLookStepUs until it comes. A fill not seen one picture period after it was due is late
// (the logic stalled or stopped): the picture is looked at once a period from then on, and its
// fill, when it comes, teaches nothing. Without a period (no rate) every look is a step apart.
//
// A fill may have come any time between the last look that found the picture unwritten and the
// one that finds it written. When that span reaches back before the looks were to begin, the delay
// learnt is at most the one expected, so looks that wake late (a loaded machine) do not push the
// following looks later and later: the delay stays within a step and an overshoot of the logic's
// own. A fill seen coming after the looks began sets the delay to when it was seen; a picture
// found written at the first look shortens it, so the looks creep earlier until one comes too
// early, and follow a logic that got quicker. Times are microseconds of a monotonic clock; one
// object per encoder, used under the encoder's lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int64_t kFillLookStepUs = 500;     // between looks while the fill is due
constexpr int64_t kFillLookMarginUs = 200;   // looking starts this long before the fill is due
constexpr int64_t kFillNotSeen = INT64_MIN;  // a time that never was: no look yet

class FillPace {
  public:
    // `period_us`: one picture of the channel's rate; 0 or less: no rate.
    explicit FillPace(int64_t period_us = 0) : period_(period_us) {}

    void set_period(int64_t period_us) { period_ = period_us; }
    int64_t period() const { return period_; }
    // The hand-over-to-fill delay learnt so far (0 before any fill was seen).
    int64_t delay() const;

    // The first look at a picture handed over at `handover_us`.
    int64_t first_look(int64_t handover_us) const {
        return handover_us + delay() - kFillLookMarginUs;
    }
    // The next look at a picture handed over at `handover_us`, not written at `now_us`.
    int64_t next_look(int64_t handover_us, int64_t now_us) const;
    // The picture handed over at `handover_us` was seen written at `now_us`; `unwritten_us`: the
    // last look that found it not yet written (kFillNotSeen: none). The fill came between the two.
    void filled(int64_t handover_us, int64_t now_us, int64_t unwritten_us);

  private:
    static constexpr size_t kLearnt = 8;  // pictures whose delays are kept
    int64_t period_;
    std::array<int64_t, kLearnt> delays_{};
    size_t oldest_ = 0;
};
