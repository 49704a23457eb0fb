// The rate limit of repeated log lines, on a clock given by the test.
#include "mediacore/runtime/log_repeat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Line {
    uint64_t at;
    uint64_t count;
    bool operator==(const Line& o) const { return at == o.at && count == o.count; }
};

// The lines a condition occurring at these times (ms) gets, with the count each stands for.
std::vector<Line> lines_for(const std::vector<uint64_t>& times) {
    LogRepeat repeat;
    std::vector<Line> lines;
    for (uint64_t t : times) {
        uint64_t count = 0;
        if (repeat.due(t, count)) lines.push_back({t, count});
    }
    return lines;
}

TEST(LogRepeat, FirstAtOnceThenAtMostOncePerTenSecondsWithACount) {
    struct Case {
        const char* name;
        std::vector<uint64_t> times;
        std::vector<Line> lines;
    };
    std::vector<uint64_t> every_2ms_for_25s;
    for (uint64_t t = 5000; t < 30000; t += 2)
        every_2ms_for_25s.push_back(t);
    const Case cases[] = {
        {"once", {1000}, {{1000, 1}}},
        {"at time 0", {0, 1}, {{0, 1}}},
        {"a burst within the period", {1000, 1001, 5000, 10999}, {{1000, 1}}},
        {"the period reached exactly", {1000, 2000, 11000}, {{1000, 1}, {11000, 2}}},
        {"polled every 2 ms", every_2ms_for_25s, {{5000, 1}, {15000, 5000}, {25000, 5000}}},
        {"rare occurrences each get a line", {0, 20000, 45000}, {{0, 1}, {20000, 1}, {45000, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lines_for(c.times), c.lines) << c.name;
}

}  // namespace
