// The count of pictures an encode channel lost because its encoder fell behind, on hand-over
// times given by the test (the counter takes times, never the clock).
#include "mediacore/encoder/picture_drops.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int64_t kPeriod60 = kUnitClockHz / 60;  // 1500 ticks

// Hand-over times of `seconds` at `taken_per_second` pictures a second out of 60, each with
// `jitter` ticks alternately late and early.
std::vector<int64_t> hand_overs(int seconds, int taken_per_second, int64_t jitter) {
    std::vector<int64_t> times;
    const int step = 60 / taken_per_second;
    for (int tick = 0; tick <= seconds * 60; tick += step)
        times.push_back(int64_t{tick} * kPeriod60 + (tick % 2 ? jitter : -jitter) + 1000000);
    return times;
}

TEST(PictureDropCounterTest, ReportsRealCountsOncePerWindow) {
    struct Case {
        const char* name;
        std::vector<int64_t> times;
        std::vector<std::string> expected;
    };
    std::vector<int64_t> stall = hand_overs(5, 60, 0);
    for (int64_t t : hand_overs(8, 60, 0))
        stall.push_back(t + 2 * kUnitClockHz + 5 * kUnitClockHz);  // 2 s without a picture
    const Case cases[] = {
        {"full rate, jittered", hand_overs(25, 60, 600), {}},
        {"half rate",
         hand_overs(25, 30, 0),
         {"encoder behind: 300 of 600 pictures dropped in 10 s",
          "encoder behind: 300 of 600 pictures dropped in 10 s"}},
        {"20 of 60, jittered",
         hand_overs(10, 20, 400),
         {"encoder behind: 400 of 600 pictures dropped in 10 s"}},
        {"a stall of 2 s", stall, {"encoder behind: 119 of 600 pictures dropped in 10 s"}},
        {"a window shorter than 10 s says nothing", hand_overs(9, 30, 0), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureDropCounter counter(kPeriod60);
        std::vector<std::string> lines;
        for (int64_t t : c.times) {
            PictureDropReport report;
            if (counter.taken(t, &report)) lines.push_back(picture_drop_text(report));
        }
        EXPECT_EQ(lines, c.expected);
    }
}

}  // namespace
