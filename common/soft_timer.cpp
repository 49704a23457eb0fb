/*
 * Keeps one-shot timers in a fixed table that the owner polls. A timer holds the low 32 bits of
 * the clock at arming plus its delay; run() and ms_until_next() judge it by the same clock rule,
 * so a loop can sleep for the latter and then call the former. Nothing here locks.
 */
#include "common/soft_timer.h"

int SoftTimerTable::start(SoftTimerCallback callback, uint32_t delay) {
    if (!callback && null_rule_ == NullCallback::Refuse) return 0;
    Slot* slot = nullptr;
    if (callback) {
        for (Slot& s : slots_) {
            if (s.callback == callback) {
                slot = &s;
                break;
            }
        }
    }
    if (!slot) {
        for (Slot& s : slots_) {
            if (!s.callback) {
                slot = &s;
                break;
            }
        }
    }
    if (!slot) return 0;
    // An accepted null callback leaves the slot free, yet the hook still runs and the answer is 1.
    slot->callback = callback;
    slot->start = static_cast<uint32_t>(now_ms());
    slot->delay = delay;
    if (arm_hook_) arm_hook_();
    return 1;
}

int SoftTimerTable::stop(SoftTimerCallback callback) {
    if (!callback) return 0;
    for (Slot& s : slots_) {
        if (s.callback == callback) {
            s.callback = nullptr;
            return 1;
        }
    }
    return 0;
}

int SoftTimerTable::armed(SoftTimerCallback callback) const {
    if (!callback) return 0;
    for (const Slot& s : slots_)
        if (s.callback == callback) return 1;
    return 0;
}

void SoftTimerTable::run() {
    for (Slot& s : slots_) {
        if (!s.callback) continue;
        // Read anew for each slot, since an earlier callback may have taken time.
        uint32_t now = static_cast<uint32_t>(now_ms());
        if (!elapsed_ms_at(now, s.start, s.delay, clock_rule_)) continue;
        SoftTimerCallback callback = s.callback;
        // Freed first, so a callback that only re-arms itself lands in this slot or an earlier one
        // and waits for the next pass, even with delay 0.
        s.callback = nullptr;
        callback();
    }
}

uint32_t SoftTimerTable::ms_until_next(uint32_t cap) const {
    const uint32_t now = static_cast<uint32_t>(now_ms());
    uint32_t next = cap;
    for (const Slot& s : slots_) {
        if (!s.callback) continue;
        const uint32_t left = ms_until_elapsed_at(now, s.start, s.delay, clock_rule_, cap);
        if (left < next) next = left;
    }
    return next;
}

void SoftTimerTable::clear() {
    for (Slot& s : slots_)
        s = Slot{};
}
