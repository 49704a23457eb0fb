// When a capture thread looks at its FIFO's level again.
//
// The logic gives no event when sound arrives: the capture thread polls the level. The logic fills
// the FIFO at a steady 24 words a millisecond (48000 stereo frames a second, two frames a word), so
// after a burst the thread may sleep until the words it wants are there, instead of polling every
// 2 ms. It wants the rest of the block it is filling, so that the block is handed over soon after
// it is complete and the blocks leave at an even pace, plus a cushion, so that after a block the
// next block's end does not sit right at the budget. It never waits for more than a burst's budget
// (kCapturePaceBudgetWords): the level it finds stays below the 512 words a burst takes, even when
// the wake is 2 ms late (a busy machine), so the FIFO (more than 512 words on the logic, 896 in the
// stand-in) holds at most about 512. Where the budget falls short of the block's end, the pass
// takes the budget and the short rest follows in a pass 2 ms later; the blocks then leave up to
// the cushion's time (4 ms) off their even pace, and the thread wakes some 60 times a second
// instead of 47.
//
// Counted from the level read: the FIFO then held `level` words, the burst took `taken` of them,
// and the words the burst left behind count towards what is wanted; the sleep therefore does not
// drift with a late wake, a slow burst or a clamped level. The sleep is never shorter than the
// 2 ms polling step and never longer than one block's time, so a cleared running flag is seen
// within about a block. Times are microseconds of a monotonic clock, passed in.
//
// The pace is for a thread with real-time priority. One that has none may wake tens of
// milliseconds late on a busy machine; with the FIFO holding a burst's worth that overflows it,
// so such a thread keeps to the 2 ms step, where the FIFO holds almost nothing between looks.
#pragma once

#include <cstdint>

constexpr int kCaptureBlockWords = 512;  // one block: 1024 stereo frames, one AAC frame
constexpr int64_t kCaptureWordsPerSecond = 24000;
constexpr int64_t kCaptureStepUs = 2000;  // the polling step
constexpr int64_t kCaptureBlockUs = kCaptureBlockWords * 1000000 / kCaptureWordsPerSecond;
constexpr int kCapturePaceLateWords = 48;     // a wake up to 2 ms late stays below 512
constexpr int kCapturePaceCushionWords = 96;  // wanted past the block's end
constexpr int kCapturePaceBudgetWords = kCaptureBlockWords - kCapturePaceLateWords;
// A look this much after its sleep should have ended is noted: the machine held the thread back,
// and more of it may overflow the FIFO.
constexpr int64_t kCaptureLateWakeUs = 10000;

struct CapturePass {
    int64_t level_at_us = 0;  // when the level was read
    int level = 0;            // the level's word count (before the 512 clamp)
    int taken = 0;            // words the burst took (0 for an empty FIFO)
    int block_words = 0;      // words of the block being filled, after the burst (0-511)
};

// Microseconds to sleep at `now_us` (after the burst) before the next level read.
int64_t capture_pace_sleep_us(const CapturePass& pass, int64_t now_us);
