#include "mediacore/encoder/slot_pace.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/vcu/kit_rtos.h"

namespace {
SlotPace g_channel_pace[4];
SlotPace g_no_pace;  // stays without an estimate: nothing ever records a free in it
}  // namespace

void SlotPace::freed(int64_t now_us, bool seen_change) {
    if (known_ && !seen_change) {
        now_us = std::min(now_us, last_free_ + period_);
    }
    last_free_ = now_us;
    known_ = true;
}

int64_t SlotPace::sleep_before_poll(int64_t now_us, bool seen_posted) const {
    if (!known_ || period_ <= 0) return 0;
    const int64_t due = last_free_ + period_;
    if (seen_posted && now_us > due + period_ / 2) {
        // Polls found no free half a period past its time: the logic missed it, or runs no more
        // (the codec device without the logic). One look a picture period, a margin before each
        // of its later picture times, until a free is seen again: polling on would wake the thread
        // thousands of times a second for nothing.
        int64_t look = due + ((now_us - due) / period_ + 1) * period_ - kSlotPollMarginUs;
        if (look <= now_us) look += period_;
        return look - now_us;
    }
    const int64_t wake = due - kSlotPollMarginUs;
    return wake > now_us ? wake - now_us : 0;
}

SlotPace& channel_slot_pace(int chID) {
    if (chID >= 0 && chID < 4) return g_channel_pace[chID];
    g_no_pace = SlotPace();
    return g_no_pace;
}

void slot_pace_sleep(const SlotPace& pace, bool seen_posted) {
    const int64_t sleep = pace.sleep_before_poll(static_cast<int64_t>(Rtos_GetTime()), seen_posted);
    std::this_thread::sleep_for(std::chrono::microseconds(std::max(sleep, kSlotPollStepUs)));
}
