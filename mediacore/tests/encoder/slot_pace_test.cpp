// When the hand-over looks at its slot: sleeps until a margin before the next free, polls from
// there, stays on the logic's clock and comes back to a logic that missed its time.
#include "mediacore/encoder/slot_pace.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int64_t kPeriod = 16667;  // 60 pictures per second

TEST(SlotPace, WithoutAFreeSeenOrARateItPollsAtOnce) {
    EXPECT_EQ(SlotPace(kPeriod).sleep_before_poll(5000, false), 0);
    SlotPace no_rate(0);
    no_rate.freed(1000, true);
    EXPECT_EQ(no_rate.sleep_before_poll(1000, false), 0);
}

TEST(SlotPace, SleepsUntilAMarginBeforeTheNextFree) {
    SlotPace pace(kPeriod);
    pace.freed(100000, true);
    struct Case {
        int64_t now;
        bool seen_posted;
        int64_t sleep;
    };
    const Case cases[] = {
        {100000, false, kPeriod - kSlotPollMarginUs},          // right after the post
        {110000, false, kPeriod - kSlotPollMarginUs - 10000},  // called later in the period
        {100000 + kPeriod - kSlotPollMarginUs, false, 0},      // the margin has begun: poll
        {100000 + kPeriod + 5000, true, 0},                    // the free is late: keep polling
        {100000 + kPeriod + kPeriod / 2, true, 0},             // up to half a period late
        // Later, the free was missed: a look a margin before each later picture time only.
        {100000 + 2 * kPeriod, true, kPeriod - kSlotPollMarginUs},
        // A slow encoder comes back after several periods: the slot waits for it, look at once.
        {100000 + 5 * kPeriod + kPeriod / 2 + 10, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pace.sleep_before_poll(c.now, c.seen_posted), c.sleep) << "at " << c.now;
}

// A logic that missed its time by half a period (or stopped) is looked at a margin before each
// later one, not polled without pause.
TEST(SlotPace, ALogicThatMissedItsTimeIsAwaitedAtItsNextPicture) {
    SlotPace pace(kPeriod);
    pace.freed(0, true);
    EXPECT_EQ(pace.sleep_before_poll(kPeriod + kPeriod / 2 - 10, true), 0) << "in its window";
    const int64_t now = 2 * kPeriod + kPeriod / 2 + 1000;
    EXPECT_EQ(pace.sleep_before_poll(now, true), 3 * kPeriod - kSlotPollMarginUs - now);
    const int64_t much_later = 10 * kPeriod + kPeriod / 2 + 50;
    EXPECT_EQ(pace.sleep_before_poll(much_later, true),
              11 * kPeriod - kSlotPollMarginUs - much_later);
    // The look a margin before a picture time found nothing: the next is a period later, not
    // the next poll step.
    for (const int64_t late : {int64_t{0}, int64_t{150}, kSlotPollMarginUs + 400}) {
        const int64_t look = 3 * kPeriod - kSlotPollMarginUs + late;
        EXPECT_EQ(pace.sleep_before_poll(look, true), 4 * kPeriod - kSlotPollMarginUs - look)
            << late << " us late";
    }
}

// A logic that never frees the slot (the codec device is there, the logic is not): after the
// half period of polling past the first free's time, the hand-over looks once a picture. It once
// polled at every 10 us step for half of each period: 5,400-6,400 wake-ups a second.
TEST(SlotPace, ALogicThatNeverFreesIsLookedAtOnceAPicture) {
    for (const int64_t overshoot : {int64_t{0}, int64_t{60}, int64_t{900}, int64_t{4000}}) {
        SCOPED_TRACE(overshoot);
        SlotPace pace(kPeriod);
        pace.freed(0, false);  // the hand-over's own first post
        int64_t now = 0;
        bool seen_posted = false;
        int looks_after_first_second = 0;
        while (now < 10'000'000) {
            now += std::max(pace.sleep_before_poll(now, seen_posted), kSlotPollStepUs) + overshoot;
            seen_posted = true;  // still posted: nobody takes it
            if (now > 1'000'000) ++looks_after_first_second;
        }
        EXPECT_LE(looks_after_first_second, 9 * 60 + 1);
        EXPECT_GE(looks_after_first_second, 9 * 60 - 1);
    }
}

// The sleeps overshoot; a free found at the first look keeps the expected time, so the next wake
// is not later by the overshoot, and overshoots do not add up over many pictures.
TEST(SlotPace, OvershootsDoNotAddUp) {
    SlotPace pace(kPeriod);
    int64_t now = 0;
    pace.freed(now, true);
    constexpr int64_t kOvershoot = 900;  // beyond the margin: the logic is always there first
    for (int picture = 1; picture <= 600; ++picture) {
        now += pace.sleep_before_poll(now, false) + kOvershoot;
        pace.freed(now, false);
    }
    // Polling for picture 601 starts a margin before the logic's 601st free.
    EXPECT_EQ(now + pace.sleep_before_poll(now, false), 601 * kPeriod - kSlotPollMarginUs);
}

// A free seen happening (a poll found the slot still posted before) sets the time anew, also
// when the logic's clock runs slower than the channel's rate.
TEST(SlotPace, AFreeSeenHappeningSetsTheTime) {
    SlotPace pace(kPeriod);
    pace.freed(0, true);
    const int64_t later_free = kPeriod + 700;
    pace.freed(later_free, true);
    EXPECT_EQ(pace.sleep_before_poll(later_free, false), kPeriod - kSlotPollMarginUs);
    // A free found at the first look before its expected time is taken as it is.
    const int64_t early = later_free + 5000;
    pace.freed(early, false);
    EXPECT_EQ(pace.sleep_before_poll(early, false), kPeriod - kSlotPollMarginUs);
}

}  // namespace
