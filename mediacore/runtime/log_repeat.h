// Rate limit for a log line whose condition repeats.
//
// The first occurrence is logged at once; later ones are counted and logged at most once per
// period, the line saying how many occurrences it stands for. One object per condition, used by
// one thread (the caller's).
#pragma once

#include <cstdint>

constexpr uint64_t kLogRepeatPeriodMs = 10000;

class LogRepeat {
  public:
    explicit LogRepeat(uint64_t period_ms = kLogRepeatPeriodMs) : period_ms_(period_ms) {}

    // Counts one occurrence at `now` (ms). True when a line is due now; `count` is then the number
    // of occurrences it stands for (1 for the first, else those since the last line).
    bool due(uint64_t now, uint64_t& count) {
        ++pending_;
        if (started_ && now - last_ < period_ms_) return false;
        started_ = true;
        last_ = now;
        count = pending_;
        pending_ = 0;
        return true;
    }

  private:
    uint64_t period_ms_;
    bool started_ = false;
    uint64_t last_ = 0;
    uint64_t pending_ = 0;
};
