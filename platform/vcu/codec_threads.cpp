/*
 * Sizes the codec's thread pool from the picture rate and the cores, unless a usable count is
 * configured.
 */
#include "platform/vcu/codec_threads.h"

#include <algorithm>
#include <cmath>

namespace vcu {

int soft_codec_threads(int width, int height, double fps, int cores, int configured) {
    constexpr int kMaxThreads = 64;
    constexpr int kCoresLeftOver = 2;
    if (configured >= 1 && configured <= kMaxThreads) return configured;
    const double macroblocks =
        std::ceil(std::max(width, 0) / 16.0) * std::ceil(std::max(height, 0) / 16.0);
    const double share = macroblocks * std::max(fps, 0.0) / kBaseMacroblockRate;
    // 3840x2160 at 60 is 240 x 135 x 60 = 1944000 macroblocks per second, a share of 3.97, rounded
    // up to 4: 16 threads, or 10 on 12 cores.
    const int wanted = kBaseThreads * static_cast<int>(std::ceil(std::max(share, 1.0)));
    const int cap = std::clamp(cores - kCoresLeftOver, kBaseThreads, kMaxThreads);
    return std::min(wanted, cap);
}

}  // namespace vcu
