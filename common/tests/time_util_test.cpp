#include "common/time_util.h"

#include <gtest/gtest.h>

#include "common/soft_timer.h"

namespace {

struct ElapsedCase {
    uint32_t start, n, now;
    bool control, engine;
};

TEST(ElapsedMs, WrapAndSetBackRules) {
    const ElapsedCase cases[] = {
        {1000, 500, 1499, false, false},
        {1000, 500, 1500, true, true},
        {0xFFFFFF00u, 300, 44, false, false},  // 299 counted across the wrap
        {0xFFFFFF00u, 300, 45, true, true},    // 300
        {1000, 5000, 500, true, false},        // clock set back
        {0x90000000u, 10, 0x80000000u, true, false},  // set back within the upper half
    };
    for (const auto& c : cases) {
        EXPECT_EQ(elapsed_ms_at(c.now, c.start, c.n, ClockSetBack::Elapsed), c.control)
            << c.start << " " << c.n << " " << c.now;
        EXPECT_EQ(elapsed_ms_at(c.now, c.start, c.n, ClockSetBack::NotElapsed), c.engine)
            << c.start << " " << c.n << " " << c.now;
    }
}

}  // namespace
