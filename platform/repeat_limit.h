// Rate limit of a repeating log line: the first occurrence is printed at once, later ones at most
// once per period, each printed line carrying how many occurrences it stands for. Not thread-safe:
// the caller serialises (one thread, or its own lock).
#pragma once

#include <cstdint>
#include <string>

class RepeatLimit {
  public:
    explicit RepeatLimit(uint64_t period_ms) : period_ms_(period_ms) {}

    // Notes one occurrence at `now_ms`; true when a line is due now, with `count` set to the
    // occurrences it reports (this one and those held back since the last line).
    bool note(uint64_t now_ms, uint64_t* count) {
        ++pending_;
        if (printed_ && now_ms - last_ms_ < period_ms_) return false;
        printed_ = true;
        last_ms_ = now_ms;
        *count = pending_;
        pending_ = 0;
        return true;
    }

    // Occurrences held back since the last line (none reported them yet); cleared. For the line a
    // caller prints when the condition ends.
    uint64_t take_held() {
        const uint64_t held = pending_;
        pending_ = 0;
        return held;
    }

  private:
    uint64_t period_ms_;
    uint64_t last_ms_ = 0;
    uint64_t pending_ = 0;
    bool printed_ = false;
};

// The end of a line that stands for `count` occurrences: "" for one, else
// " (<count> <what> since the last line)".
inline std::string repeat_suffix(uint64_t count, const char* what) {
    if (count <= 1) return "";
    return " (" + std::to_string(count) + " " + what + " since the last line)";
}
