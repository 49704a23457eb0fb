#include "mediacore/encoder/picture_drops.h"

#include <cstdio>

std::string picture_drop_text(const PictureDropReport& report) {
    char text[128];
    std::snprintf(text, sizeof text, "encoder behind: %llu of %llu pictures dropped in %lld s",
                  static_cast<unsigned long long>(report.dropped),
                  static_cast<unsigned long long>(report.offered),
                  static_cast<long long>((report.span + kUnitClockHz / 2) / kUnitClockHz));
    return text;
}

bool PictureDropCounter::taken(int64_t time, PictureDropReport* report) {
    if (!started_ || time < window_start_) {  // the first picture, or a clock that went back
        started_ = true;
        window_start_ = time;
        taken_ = 0;
        return false;
    }
    ++taken_;
    const int64_t span = time - window_start_;
    if (span < kPictureDropWindow) return false;
    // Periods between the window's start and this picture, rounded: hand-over jitter of less
    // than half a period neither adds nor hides a picture.
    const uint64_t offered = static_cast<uint64_t>((span + period_ / 2) / period_);
    const uint64_t taken = taken_;
    window_start_ = time;
    taken_ = 0;
    if (offered <= taken) return false;
    if (report) *report = PictureDropReport{offered - taken, offered, span};
    return true;
}
