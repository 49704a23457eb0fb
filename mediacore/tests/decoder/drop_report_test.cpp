// The drop report of a decode channel's input: a line when drops start, then at most one per 10 s
// with the count since the last line; times are given, so no test waits.
#include <gtest/gtest.h>

#include "mediacore/decoder/drop_report.h"

namespace {

TEST(DropReport, SaysTheStartThenAtMostOncePerPeriodWithTheCount) {
    DropReport report("access unit(s)");
    EXPECT_EQ(report.summary(), "");
    struct Step {
        uint64_t at_ms;
        const char* line;  // "" when nothing is said
    };
    const Step steps[] = {
        {5000, "1 access unit(s) dropped (r), 1 in all"},
        {5001, ""},
        {9000, ""},
        {14999, ""},
        {15000, "4 access unit(s) dropped in the last 10 s (r), 5 in all"},
        {40000, "1 access unit(s) dropped in the last 25 s (r), 6 in all"},
        {40001, ""},
    };
    for (const Step& s : steps)
        EXPECT_EQ(report.count(s.at_ms, "r"), s.line) << s.at_ms;
    EXPECT_EQ(report.total(), 7u);
    EXPECT_EQ(report.summary(), "7 access unit(s) dropped in all");
}

}  // namespace
