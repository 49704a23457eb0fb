/*
 * Turns one burst's figures into a sleep counted from the level read.
 */
#include "mediacore/audio/logic/capture_pace.h"

#include <algorithm>

int64_t capture_pace_sleep_us(const CapturePass& pass, int64_t now_us) {
    const int left_behind = std::max(0, pass.level - pass.taken);
    const int rest = kCaptureBlockWords - pass.block_words;
    // Level 500, all taken, 100 words in the block: 412 + 96 = 508 is cut to 464, due 19333 us
    // after the level read.
    const int wanted = std::min(kCapturePaceBudgetWords, rest + kCapturePaceCushionWords);
    const int64_t due_words = std::max(0, wanted - left_behind);
    const int64_t due_us = pass.level_at_us + due_words * 1000000 / kCaptureWordsPerSecond;
    return std::clamp(due_us - now_us, kCaptureStepUs, kCaptureBlockUs);
}
