#include "mediacore/encoder/picture_pacing.h"

#include <cstdio>

namespace {

constexpr int64_t kSkipWindow = 10 * kUnitClockHz;

}  // namespace

std::string picture_skip_text(const PictureSkipReport& report) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "logic above the channel's rate: %llu of %llu pictures skipped in %lld s",
                  static_cast<unsigned long long>(report.skipped),
                  static_cast<unsigned long long>(report.offered),
                  static_cast<long long>((report.span + kUnitClockHz / 2) / kUnitClockHz));
    return text;
}

bool PicturePacer::take(int64_t time, PictureSkipReport* report, bool* report_due) {
    if (report_due) *report_due = false;
    if (!started_ || time < window_start_) {  // the first picture, or a clock that went back
        started_ = true;
        next_due_ = time + period_;
        window_start_ = time;
        offered_ = 0;
        skipped_ = 0;
        return true;
    }
    ++offered_;
    const bool due = time >= next_due_ - period_ / 4;
    if (due) {
        // The due times keep their phase, so the rate taken is the channel's exactly; one that
        // fell behind (a logic slower than the channel, a stall) starts again from here.
        next_due_ += period_;
        if (next_due_ < time) next_due_ = time + period_;
    } else {
        ++skipped_;
    }
    const int64_t span = time - window_start_;
    if (span >= kSkipWindow) {
        if (skipped_ > 0 && report) {
            *report = PictureSkipReport{skipped_, offered_, span};
            if (report_due) *report_due = true;
        }
        window_start_ = time;
        offered_ = 0;
        skipped_ = 0;
    }
    return due;
}
