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
