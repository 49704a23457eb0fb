#include "common/time_util.h"

#include <gtest/gtest.h>

#include "common/virtual_clock.h"

namespace {

struct ElapsedCase {
    uint32_t start, n, now;
    bool control, engine;
};

TEST(ElapsedMs, WrapAndSetBackRules) {
    const ElapsedCase cases[] = {
        {1000, 500, 1499, false, false},
        {1000, 500, 1500, true, true},
        {1000, 0, 1000, true, true},
        {0xFFFFFF00u, 300, 44, false, false},  // 299 counted across the wrap
        {0xFFFFFF00u, 300, 45, true, true},    // 300
        {0xFFFFFFFFu, 1, 0, false, false},     // the wrap itself costs one step
        {0xFFFFFFFFu, 1, 1, true, true},
        {1000, 5000, 500, true, false},               // clock set back
        {0x90000000u, 10, 0x80000000u, true, false},  // set back within the upper half
        {0xF0000000u, 10, 0x7FFFFFFFu, true, false},  // now at 2^31 - 1: taken as set back
        {0xF0000000u, 10, 0x7FFFFFFEu, true, true},   // just below: a wrap, long elapsed
        {0xF0000000u, 0x20000000u, 5, false, false},  // wrap, not yet elapsed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(elapsed_ms_at(c.now, c.start, c.n, ClockSetBack::Elapsed), c.control)
            << std::hex << c.start << " " << c.n << " " << c.now;
        EXPECT_EQ(elapsed_ms_at(c.now, c.start, c.n, ClockSetBack::NotElapsed), c.engine)
            << std::hex << c.start << " " << c.n << " " << c.now;
    }
}

// A loop that sleeps until a stamp's time is up asks how long that is: it wakes neither early
// (the timer would not run and it would spin) nor late.
TEST(MsUntilElapsed, AgreesWithTheElapsedRule) {
    struct Case {
        uint32_t start, n, now;
        uint32_t control, engine;  // with a cap of 1000
    };
    const Case cases[] = {
        {1000, 500, 1000, 500, 500},
        {1000, 500, 1499, 1, 1},
        {1000, 500, 1500, 0, 0},
        {1000, 5000, 1000, 1000, 1000},  // further than the cap
        {0xFFFFFF00u, 300, 44, 1, 1},    // 299 counted across the wrap
        {0xFFFFFF00u, 300, 45, 0, 0},
        {0xFFFFFFF0u, 100, 0, 85, 85},  // 15 counted across the wrap
        {1000, 5000, 500, 0, 1000},     // set back: elapsed / unknown, look at the cap
        {0xF0000000u, 10, 0x7FFFFFFFu, 0, 1000},
    };
    for (const auto& c : cases) {
        for (ClockSetBack rule : {ClockSetBack::Elapsed, ClockSetBack::NotElapsed}) {
            const uint32_t want = rule == ClockSetBack::Elapsed ? c.control : c.engine;
            const uint32_t left = ms_until_elapsed_at(c.now, c.start, c.n, rule, 1000);
            EXPECT_EQ(left, want) << std::hex << c.start << " " << c.n << " " << c.now;
            if (left == 0) continue;
            // Never early: the time it gives is not up yet, and (unless capped) up one ms later.
            EXPECT_FALSE(elapsed_ms_at(c.now + left - 1, c.start, c.n, rule));
            if (left < 1000) {
                EXPECT_TRUE(elapsed_ms_at(c.now + left, c.start, c.n, rule));
            }
        }
    }
}

// The helpers read the clock through now_ms and keep its low 32 bits.
TEST(ElapsedMs, ReadsTheLow32BitsOfTheClock) {
    VirtualClock clock((uint64_t{1} << 32) + 44);
    EXPECT_FALSE(elapsed_ms(0xFFFFFF00u, 300));
    EXPECT_FALSE(engine_elapsed_ms(0xFFFFFF00u, 300));
    VirtualClock::advance(1);
    EXPECT_TRUE(elapsed_ms(0xFFFFFF00u, 300));
    EXPECT_TRUE(engine_elapsed_ms(0xFFFFFF00u, 300));

    VirtualClock::set(500);
    EXPECT_TRUE(elapsed_ms(1000, 5000));
    EXPECT_FALSE(engine_elapsed_ms(1000, 5000));
}

TEST(DelayMs, SleepsAtLeastTheTime) {
    const uint64_t t0 = now_ms();
    delay_ms(20);
    sleep_ms(5);
    EXPECT_GE(now_ms() - t0, 25u);
}

TEST(DelayMs, TestDelayAdvancesTheVirtualClock) {
    VirtualClock clock(5000);
    delay_ms(3000);
    EXPECT_EQ(now_ms(), 8000u);
}

}  // namespace
