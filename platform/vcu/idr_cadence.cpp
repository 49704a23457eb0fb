/*
 * Decides picture by picture whether an IDR is due; next() advances the counters, so it must be
 * called once per picture.
 */
#include "platform/vcu/idr_cadence.h"

#include <algorithm>

namespace vcu {
namespace {

constexpr int64_t kNoIdrFrequency = 0x7FFFFFFF;

}  // namespace

void IdrCadence::set(int gop_length, int64_t freq_idr) {
    gop_length_ = gop_length;
    freq_idr_ = freq_idr;
    int64_t period = gop_length > 0 ? gop_length : 0;
    // With both limits set the shorter wins: length 30 and frequency 60 give 30.
    if (freq_idr > 0 && freq_idr < kNoIdrFrequency)
        period = period > 0 ? std::min<int64_t>(period, freq_idr) : freq_idr;
    period_ = static_cast<int>(period);
}

bool IdrCadence::next(bool forced) {
    const bool idr = forced || handed_over_ == 0 || handed_over_ == scene_change_at_ ||
                     (period_ > 0 && since_idr_ >= period_);
    // The IDR itself counts as 1, so a period of 3 puts IDRs at pictures 0, 3 and 6.
    since_idr_ = idr ? 1 : since_idr_ + 1;
    ++handed_over_;
    return idr;
}

}  // namespace vcu
