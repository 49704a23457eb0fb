// Keeps an encode channel at its own rate when the logic offers pictures faster than that (a
// logic still running an older, faster format, or a simulated one at a fixed rate): a channel
// never encodes more pictures than its rate, so time stamps stay one picture period apart.
//
// A picture is the channel's when its hand-over comes at or after the channel's next due time
// (less a quarter period of hand-over jitter); the due times advance by one period each, so the
// surplus pictures are skipped evenly (every second one at twice the rate, every sixth at 60 for
// 50). A logic at or below the channel's rate loses nothing: a due time that fell more than a
// period behind starts again from the picture taken. Skipped pictures are counted and reported
// once per window of 10 s, like the pictures dropped when the encoder is behind. Times are
// CLOCK_MONOTONIC in kUnitClockHz ticks. One object per channel run, used by the channel's encode
// thread only.
#pragma once

#include <cstdint>
#include <string>

#include "mediacore/outputs/h264/unit_clock.h"

struct PictureSkipReport {
    uint64_t skipped = 0;  // pictures above the channel's rate, not encoded
    uint64_t offered = 0;  // pictures handed over in the window
    int64_t span = 0;      // the window's length, kUnitClockHz ticks
};

// The log line of a report: "logic above the channel's rate: N of M pictures skipped in 10 s".
std::string picture_skip_text(const PictureSkipReport& report);

class PicturePacer {
  public:
    // `period`: one picture of the channel's rate in kUnitClockHz ticks (above 0).
    explicit PicturePacer(int64_t period) : period_(period > 0 ? period : 1) {}

    // A picture handed over at `time`: true when the channel encodes it, false for a surplus
    // one. `report` is filled (and true returned by `report_due`) when this picture closes a
    // window in which pictures were skipped.
    bool take(int64_t time, PictureSkipReport* report, bool* report_due);

  private:
    int64_t period_;
    bool started_ = false;
    int64_t next_due_ = 0;
    int64_t window_start_ = 0;
    uint64_t offered_ = 0;
    uint64_t skipped_ = 0;
};
