// When the encoder's worker looks at a held picture: a margin before the learnt fill time, then at
// the step; a late fill is still found, a stopped logic is looked at once a period, and looks that
// wake late do not push the next ones later.
#include "platform/vcu/fill_pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int64_t kPeriod = 16667;  // 60 pictures per second
constexpr int64_t kNever = INT64_MAX;

// The looks of a worker at one picture handed over at `handover`, which the logic writes at `fill`
// (kNever: not at all); every look wakes `overshoot` after the time asked for. The worker's first
// look is the one it plans for a picture on time; it stops at the fill or after `until`.
struct Looks {
    std::vector<int64_t> times;
    bool seen = false;
};

Looks look_for(FillPace& pace, int64_t handover, int64_t fill, int64_t overshoot, int64_t until) {
    Looks looks;
    int64_t unwritten = kFillNotSeen;
    int64_t t = std::max(handover, pace.first_look(handover)) + overshoot;
    while (t <= until) {
        looks.times.push_back(t);
        if (t >= fill) {
            pace.filled(handover, t, unwritten);
            looks.seen = true;
            break;
        }
        unwritten = t;
        t = pace.next_look(handover, t) + overshoot;
    }
    return looks;
}

// A pace that has seen one fill come `delay` after its hand-over, looked at every step.
FillPace learnt(int64_t period, int64_t delay) {
    FillPace pace(period);
    EXPECT_TRUE(look_for(pace, 0, delay, 0, kPeriod).seen);
    return pace;
}

TEST(FillPace, BeforeAnyFillItLooksAtOnceAndThenAtTheStep) {
    FillPace pace(kPeriod);
    EXPECT_EQ(pace.delay(), 0);
    EXPECT_LE(pace.first_look(5000), 5000);
    EXPECT_EQ(pace.next_look(5000, 5000), 5000 + kFillLookStepUs);
}

TEST(FillPace, LooksAMarginBeforeTheFillIsDueThenAtTheStepThenOncePerPeriod) {
    constexpr int64_t kDelay = 2000, kHandover = 100000, kDue = kHandover + kDelay;
    const FillPace pace = learnt(kPeriod, kDelay);
    ASSERT_EQ(pace.delay(), kDelay);
    struct Case {
        const char* what;
        int64_t now;
        int64_t next;
    };
    const Case cases[] = {
        {"at the hand-over", kHandover, kDue - kFillLookMarginUs},
        {"just before the margin", kDue - kFillLookMarginUs - 1, kDue - kFillLookMarginUs},
        {"in the margin", kDue - kFillLookMarginUs, kDue - kFillLookMarginUs + kFillLookStepUs},
        {"a period late", kDue + kPeriod, kDue + kPeriod + kFillLookStepUs},
        {"more than a period late", kDue + kPeriod + 1, kDue + 2 * kPeriod + 1},
        {"a second late", kDue + 1000000, kDue + 1000000 + kPeriod},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pace.next_look(kHandover, c.now), c.next) << c.what;
    // Without a rate there is no late: every look is a step after the one before.
    const FillPace no_rate = learnt(0, kDelay);
    EXPECT_EQ(no_rate.next_look(kHandover, kDue + 10 * kPeriod),
              kDue + 10 * kPeriod + kFillLookStepUs);
}

// A fill that comes late is still found: within a step while it is less than a period late, within
// a period after that; what it took teaches nothing.
TEST(FillPace, ALateFillIsFoundAndTeachesNothing) {
    constexpr int64_t kDelay = 1500, kHandover = 500000;
    struct Case {
        int64_t late;    // after the fill was due
        int64_t within;  // the look that finds it comes at most this long after the fill
    };
    const Case cases[] = {
        {0, kFillLookStepUs},    {700, kFillLookStepUs},       {kPeriod - 10, kFillLookStepUs},
        {kPeriod + 10, kPeriod}, {3 * kPeriod + 123, kPeriod}, {600 * kPeriod + 7, kPeriod},
    };
    for (const Case& c : cases) {
        FillPace pace = learnt(kPeriod, kDelay);
        const int64_t fill = kHandover + kDelay + c.late;
        const Looks looks = look_for(pace, kHandover, fill, 0, fill + 2 * kPeriod);
        ASSERT_TRUE(looks.seen) << "late by " << c.late;
        EXPECT_LE(looks.times.back() - fill, c.within) << "late by " << c.late;
        if (c.late > kPeriod) {
            EXPECT_EQ(pace.delay(), kDelay) << "late by " << c.late;
        }
    }
}

// A logic that stopped is looked at every step for one period after the fill was due, then once a
// period, never without pause.
TEST(FillPace, AStoppedLogicIsLookedAtOncePerPeriod) {
    constexpr int64_t kDelay = 1500, kHandover = 0, kWatched = 10000000;  // 10 s
    FillPace pace = learnt(kPeriod, kDelay);
    const Looks looks = look_for(pace, kHandover, kNever, 0, kWatched);
    ASSERT_FALSE(looks.seen);
    const int64_t slow_from = kHandover + kDelay + kPeriod;
    int fast = 0;
    for (size_t i = 1; i < looks.times.size(); ++i) {
        const int64_t gap = looks.times[i] - looks.times[i - 1];
        if (looks.times[i - 1] > slow_from)
            EXPECT_GE(gap, kPeriod) << "look " << i;
        else
            ++fast;
    }
    EXPECT_LE(fast, (kPeriod + kFillLookMarginUs) / kFillLookStepUs + 1);
    EXPECT_LE(looks.times.size(), static_cast<size_t>(fast + kWatched / kPeriod + 2));
}

// Each look wakes later than asked (more than the margin). A picture found written at the first
// look keeps the delay learnt, so over many pictures the looks do not drift later; each picture
// after the first is looked at once.
TEST(FillPace, OvershootsDoNotAddUp) {
    constexpr int64_t kDelay = 1500, kOvershoot = 900;
    FillPace pace(kPeriod);
    ASSERT_TRUE(look_for(pace, 0, kDelay, kOvershoot, kPeriod).seen);
    const int64_t first_learnt = pace.delay();
    EXPECT_GE(first_learnt, kDelay);
    for (int picture = 1; picture <= 600; ++picture) {
        const int64_t handover = picture * kPeriod;
        const Looks looks =
            look_for(pace, handover, handover + kDelay, kOvershoot, handover + kPeriod);
        ASSERT_TRUE(looks.seen) << "picture " << picture;
        EXPECT_EQ(looks.times.size(), 1u) << "picture " << picture;
    }
    EXPECT_EQ(pace.delay(), first_learnt);
}

// The logic writes each picture at a time that varies between two bounds: the looks settle near the
// latest, so most pictures need one look; when the logic gets quicker, the looks follow.
TEST(FillPace, FollowsTheLogicsFillTimes) {
    struct Case {
        const char* what;
        int64_t earliest, latest;  // the fill's delay after the hand-over
        int64_t quicker;           // later pictures are written this long after their hand-over
    };
    const Case cases[] = {
        {"steady", 1200, 1300, 1200},
        {"varying by a millisecond", 1000, 2000, 1000},
        {"getting quicker", 3000, 3000, 600},
    };
    constexpr int64_t kOvershoot = 60;
    constexpr int kPictures = 600;
    for (const Case& c : cases) {
        FillPace pace(kPeriod);
        uint32_t random = 12345;
        size_t looks_total = 0;
        for (int picture = 0; picture < kPictures; ++picture) {
            random = random * 1103515245u + 12345u;
            const int64_t early = picture < kPictures / 2 ? c.earliest : c.quicker;
            const int64_t late = picture < kPictures / 2 ? c.latest : c.quicker;
            const int64_t delay = early + static_cast<int64_t>(random >> 8) % (late - early + 1);
            const int64_t handover = picture * kPeriod;
            const Looks looks =
                look_for(pace, handover, handover + delay, kOvershoot, handover + kPeriod);
            ASSERT_TRUE(looks.seen) << c.what << ", picture " << picture;
            looks_total += looks.times.size();
        }
        EXPECT_LE(looks_total, kPictures * 11 / 10) << c.what;  // one look, seldom two
        EXPECT_LE(pace.delay(), c.quicker + kFillLookStepUs + kFillLookMarginUs) << c.what;
        EXPECT_GE(pace.delay(), c.quicker - kFillLookMarginUs) << c.what;
    }
}

}  // namespace
