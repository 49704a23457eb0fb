// The capture thread's sleep after a burst, on a made-up clock: the level is read at 1 s, the
// burst ends at `now`.
#include <gtest/gtest.h>

#include "mediacore/audio/logic/capture_pace.h"

namespace {

constexpr int64_t kLevelAt = 1000000;
constexpr int64_t kAfterBurst = kLevelAt + 300;

int64_t words_us(int words) {
    return words * 1000000LL / kCaptureWordsPerSecond;
}

TEST(CapturePace, SleepsUntilTheWordsItWantsAreDue) {
    struct Case {
        const char* what;
        int level, taken, block_words;
        int64_t now;
        int64_t sleep;
    };
    constexpr int kBudget = kCapturePaceBudgetWords;    // 464
    constexpr int kCushion = kCapturePaceCushionWords;  // 96
    const Case cases[] = {
        // Empty: a burst's budget (19.3 ms) from the level read.
        {"level 0", 0, 0, 0, kLevelAt + 10, words_us(kBudget) - 10},
        {"level 0 with a block begun", 0, 0, 450, kLevelAt, words_us(62 + kCushion)},
        // The rest of the block (312) and the cushion.
        {"partial block", 200, 200, 200, kAfterBurst, words_us(312 + kCushion) - 300},
        // A block went out and nothing is left over: the budget, not a whole block.
        {"full block", 512, 512, 0, kAfterBurst, words_us(kBudget) - 300},
        // 188 words stayed in the FIFO; they count towards the next pass.
        {"above 512", 700, 512, 0, kAfterBurst, words_us(kBudget - 188) - 300},
        // A wake 15 ms late found 848 words: the next pass comes sooner, not a block later.
        {"a late wake", 848, 512, 0, kAfterBurst, words_us(kBudget - 336) - 300},
        // So late that a budget is already waiting: 2 ms, never less.
        {"a very late wake", 1100, 512, 0, kAfterBurst, kCaptureStepUs},
        // An encoder that held the burst for 30 ms: the next pass 2 ms after it.
        {"a slow burst", 300, 300, 300, kLevelAt + 30000, kCaptureStepUs},
        {"the block's last words", 100, 100, 500, kAfterBurst, words_us(12 + kCushion) - 300},
        // Never longer than a block's time, whatever the clock says.
        {"a clock before the level read", 0, 0, 0, kLevelAt - 5000, kCaptureBlockUs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CapturePass pass;
        pass.level_at_us = kLevelAt;
        pass.level = c.level;
        pass.taken = c.taken;
        pass.block_words = c.block_words;
        const int64_t sleep = capture_pace_sleep_us(pass, c.now);
        EXPECT_EQ(sleep, c.sleep);
        EXPECT_GE(sleep, kCaptureStepUs);
        EXPECT_LE(sleep, kCaptureBlockUs);
    }
}

// What a pass finds when it wakes on time: below the 512 words a burst takes, so the level is
// never clamped while the thread keeps its pace.
TEST(CapturePace, AnOnTimeWakeFindsLessThanABurst) {
    for (int block_words = 0; block_words < kCaptureBlockWords; ++block_words) {
        CapturePass pass;
        pass.level_at_us = kLevelAt;
        pass.level = 512;
        pass.taken = 512;
        pass.block_words = block_words;
        const int64_t wake = kAfterBurst + capture_pace_sleep_us(pass, kAfterBurst);
        const int64_t found = (wake - kLevelAt) * kCaptureWordsPerSecond / 1000000;
        ASSERT_LE(found, kCaptureBlockWords - kCapturePaceLateWords) << block_words;
    }
}

}  // namespace
