// One-shot soft timers polled by a program's main loop (or the engine's command thread).
//
// 32 slots {callback, start, delay}. Arming an armed callback re-arms its slot; a full table
// refuses; a due slot is freed before its callback runs, so a callback may arm itself again.
#pragma once

#include <cstdint>

#include "common/time_util.h"

using SoftTimerCallback = void (*)();

class SoftTimerTable {
  public:
    static constexpr int kSlots = 32;

    // What a null callback does: the control program takes (and leaves free) the first free slot
    // and answers 1; the engine answers 0.
    enum class NullCallback { AcceptUnused, Refuse };

    SoftTimerTable(ClockSetBack clock_rule, NullCallback null_rule)
        : clock_rule_(clock_rule), null_rule_(null_rule) {}

    // 1 when armed, 0 when the table is full (or a refused null callback).
    int start(SoftTimerCallback callback, uint32_t delay);
    // 1 when a slot held the callback (now freed), else 0.
    int stop(SoftTimerCallback callback);
    int armed(SoftTimerCallback callback) const;
    // Runs every due timer once, slots 0 to 31 in order.
    void run();
    // Milliseconds until the first armed timer is due (0 when one is), at most `cap`.
    uint32_t ms_until_next(uint32_t cap) const;
    void clear();
    // Called after every timer armed: the loop that runs the table may be asleep until the
    // timer it knew of, and must look again.
    void arm_hook_set(void (*hook)()) { arm_hook_ = hook; }

  private:
    struct Slot {
        SoftTimerCallback callback = nullptr;
        uint32_t start = 0;
        uint32_t delay = 0;
    };
    Slot slots_[kSlots];
    ClockSetBack clock_rule_;
    NullCallback null_rule_;
    void (*arm_hook_)() = nullptr;
};
