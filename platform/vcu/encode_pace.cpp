/*
 * Reads a rate ceiling from the environment and spaces pictures by it, with next_ carrying the
 * earliest next start between calls of wait().
 */
#include "platform/vcu/encode_pace.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

double AL_SoftCodec_MaxRate() {
    const char* v = std::getenv("PEMO_VCU_MAX_FPS");
    if (!v || !*v) return 0;
    char* end = nullptr;
    const double rate = std::strtod(v, &end);
    // Trailing text, as in "30fps", stops the parse before the terminator and gives 0; NaN fails
    // the comparisons and does too.
    return *end == '\0' && rate >= 0.1 && rate <= 1000 ? rate : 0;
}

EncodePace::EncodePace(double max_rate) {
    if (max_rate > 0)
        period_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / max_rate));
}

void EncodePace::wait() {
    if (period_ == std::chrono::steady_clock::duration::zero()) return;
    const auto now = std::chrono::steady_clock::now();
    if (next_ > now) std::this_thread::sleep_until(next_);
    next_ = std::max(next_, now) + period_;
}
