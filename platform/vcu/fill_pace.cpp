#include "platform/vcu/fill_pace.h"

#include <algorithm>

int64_t FillPace::delay() const {
    return *std::max_element(delays_.begin(), delays_.end());
}

int64_t FillPace::next_look(int64_t handover_us, int64_t now_us) const {
    const int64_t due = handover_us + delay();
    if (now_us < due - kFillLookMarginUs) return due - kFillLookMarginUs;
    if (period_ <= 0 || now_us <= due + period_) return now_us + kFillLookStepUs;
    return now_us + std::max(period_, kFillLookStepUs);  // late: the logic stalled or stopped
}

void FillPace::filled(int64_t handover_us, int64_t now_us, int64_t unwritten_us) {
    const int64_t expected = delay();
    if (period_ > 0 && now_us > handover_us + expected + period_) return;  // a late fill
    int64_t seen = std::max<int64_t>(now_us - handover_us, 0);
    // Not seen coming after the looks began: it may have been written on time.
    if (unwritten_us == kFillNotSeen || unwritten_us - handover_us < expected - kFillLookMarginUs)
        seen = std::min(seen, expected);
    if (period_ > 0) seen = std::min(seen, period_);
    delays_[oldest_] = seen;
    oldest_ = (oldest_ + 1) % kLearnt;
}
