#include "mediacore/outputs/h264/unit_clock.h"

#include <time.h>

int64_t unit_clock_now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kUnitClockHz +
           static_cast<int64_t>(now.tv_nsec) * kUnitClockHz / 1000000000;
}

int64_t unit_age(const UnitClock& clock) {
    const int64_t age = unit_clock_now() - clock.time;
    return age >= 0 && age <= kUnitMaxAge ? age : 0;
}

int64_t UnitTimeline::stamp(const UnitClock& clock, int64_t now, int64_t age) {
    if (!started_ || clock.time < origin_) {
        // A stream that went back in time starts over behind the last answer.
        origin_ = clock.time;
        // Taken before the output's time line began: at its start.
        int64_t taken = age > 0 ? now - age : now;
        if (taken < 0 && now >= 0) taken = 0;
        offset_ = started_ && taken <= last_ ? last_ + 1 : taken;
        started_ = true;
        last_ = offset_;
        return offset_;
    }
    int64_t t = offset_ + (clock.time - origin_) * rate_ / kUnitClockHz;
    if (t <= last_) t = last_ + 1;  // a time line coarser than the pictures
    last_ = t;
    return t;
}
