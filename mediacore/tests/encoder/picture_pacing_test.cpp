// An encode channel fed faster than its rate encodes its own rate, skipping the surplus evenly;
// fed at or below its rate it skips nothing. Hand-over times are given by the test.
#include "mediacore/encoder/picture_pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Hand-overs of a logic at `logic_rate` for `seconds`, each late by up to `jitter` ticks (a
// loaded machine only delays a hand-over).
std::vector<int64_t> logic_hand_overs(int logic_rate, int seconds, int64_t jitter) {
    std::vector<int64_t> times;
    for (int i = 0; i <= logic_rate * seconds; ++i)
        times.push_back(5000000 + int64_t{i} * kUnitClockHz / logic_rate + (i % 3) * jitter / 2);
    return times;
}

TEST(PicturePacerTest, EncodesTheChannelsRateAndSkipsTheSurplusEvenly) {
    struct Case {
        const char* name;
        int logic_rate;
        int channel_rate;
        int64_t jitter;
        int taken_per_second;
        int64_t shortest_gap;  // between two pictures taken, in ticks
    };
    const int64_t k60 = kUnitClockHz / 60;
    const Case cases[] = {
        {"60 into 30: every second picture", 60, 30, 0, 30, 2 * k60},
        {"60 into 30, late hand-overs", 60, 30, k60 / 3, 30, 2 * k60 - k60 / 3},
        // Hand-overs late by half a logic period may move the choice to the other picture of a
        // pair once; the count holds.
        {"60 into 30, very late hand-overs", 60, 30, k60 / 2, 30, k60},
        {"60 into 25", 60, 25, 0, 25, 2 * k60},
        {"60 into 50: one of six skipped", 60, 50, 0, 50, k60},
        {"60 into 60 with jitter: none skipped", 60, 60, k60 / 3, 60, k60 - k60 / 3},
        {"30 into 60: a slower logic loses nothing", 30, 60, 0, 30, 2 * k60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PicturePacer pacer(kUnitClockHz / c.channel_rate);
        std::vector<int64_t> taken;
        for (int64_t t : logic_hand_overs(c.logic_rate, 20, c.jitter))
            if (pacer.take(t, nullptr, nullptr)) taken.push_back(t);
        // 20 s and the first picture.
        EXPECT_NEAR(static_cast<double>(taken.size()), c.taken_per_second * 20 + 1, 1.0);
        int64_t shortest = INT64_MAX, longest = 0;
        for (size_t i = 1; i < taken.size(); ++i) {
            shortest = std::min(shortest, taken[i] - taken[i - 1]);
            longest = std::max(longest, taken[i] - taken[i - 1]);
        }
        EXPECT_GE(shortest, c.shortest_gap);
        // Evenly: no gap longer than the channel's period plus one logic period and the jitter.
        EXPECT_LE(longest, kUnitClockHz / c.channel_rate + kUnitClockHz / c.logic_rate + c.jitter);
    }
}

TEST(PicturePacerTest, ReportsTheSkippedPicturesOncePerWindow) {
    PicturePacer pacer(kUnitClockHz / 30);
    std::vector<std::string> lines;
    for (int64_t t : logic_hand_overs(60, 25, 0)) {
        PictureSkipReport report;
        bool due = false;
        pacer.take(t, &report, &due);
        if (due) lines.push_back(picture_skip_text(report));
    }
    const std::vector<std::string> expected = {
        "logic above the channel's rate: 300 of 600 pictures skipped in 10 s",
        "logic above the channel's rate: 300 of 600 pictures skipped in 10 s"};
    EXPECT_EQ(lines, expected);

    PicturePacer at_rate(kUnitClockHz / 60);
    for (int64_t t : logic_hand_overs(60, 25, 0)) {
        bool due = true;
        PictureSkipReport report;
        at_rate.take(t, &report, &due);
        EXPECT_FALSE(due);
    }
}

TEST(PicturePacerTest, AStallOrAClockThatWentBackStartsAgain) {
    PicturePacer pacer(kUnitClockHz / 30);
    int64_t t = 1000000;
    EXPECT_TRUE(pacer.take(t, nullptr, nullptr));
    // Two seconds without a picture: the next one is taken, and the rate holds after it.
    t += 2 * kUnitClockHz;
    EXPECT_TRUE(pacer.take(t, nullptr, nullptr));
    EXPECT_FALSE(pacer.take(t + kUnitClockHz / 60, nullptr, nullptr));
    EXPECT_TRUE(pacer.take(t + kUnitClockHz / 30, nullptr, nullptr));
    // A clock that went back is a new start, not a long run of skips.
    EXPECT_TRUE(pacer.take(500, nullptr, nullptr));
    EXPECT_FALSE(pacer.take(500 + kUnitClockHz / 60, nullptr, nullptr));
}

}  // namespace
