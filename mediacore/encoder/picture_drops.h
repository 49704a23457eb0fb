// Pictures the logic offered an encode channel that never reached its encoder.
//
// The logic offers one picture per period; the channel takes one when it can post a buffer. A
// channel whose encoder falls behind posts late and the pictures of the periods in between are
// lost. Counted from the hand-over times of the pictures taken (CLOCK_MONOTONIC in kUnitClockHz
// ticks): a window closes at the first picture 10 s or more after the window's first, and reports
// how many of the periods it spans got no picture. One object per channel run, used by the
// channel's encode thread only.
#pragma once

#include <cstdint>
#include <string>

#include "mediacore/outputs/h264/unit_clock.h"

constexpr int64_t kPictureDropWindow = 10 * kUnitClockHz;

struct PictureDropReport {
    uint64_t dropped = 0;  // periods without a picture taken
    uint64_t offered = 0;  // periods in the window
    int64_t span = 0;      // the window's length, kUnitClockHz ticks
};

// The log line of a report: "encoder behind: N of M pictures dropped in 10 s".
std::string picture_drop_text(const PictureDropReport& report);

class PictureDropCounter {
  public:
    // `period`: one picture of the channel's rate in kUnitClockHz ticks (above 0).
    explicit PictureDropCounter(int64_t period) : period_(period > 0 ? period : 1) {}

    // One picture taken at `time`; true, with `report` filled, when it closes a window in which
    // pictures were dropped.
    bool taken(int64_t time, PictureDropReport* report);

  private:
    int64_t period_;
    bool started_ = false;
    int64_t window_start_ = 0;  // time of the picture before the window's first
    uint64_t taken_ = 0;        // pictures taken in the window
};
