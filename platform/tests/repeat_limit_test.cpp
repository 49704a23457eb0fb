#include "platform/repeat_limit.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Occurrences at given times: which ones print, and the count each printed line carries.
TEST(RepeatLimit, FirstAtOnceThenOncePerPeriodWithTheCount) {
    struct Step {
        uint64_t now;
        bool prints;
        uint64_t count;  // when it prints
    };
    const Step steps[] = {
        {1000, true, 1},                     // the first occurrence at once
        {1001, false, 0},                    // held back ...
        {5999, false, 0}, {6000, true, 3},   // ... and counted in the next line, one period later
        {6000, false, 0}, {20000, true, 2},  // a quiet stretch: the next occurrence prints at once
    };
    RepeatLimit limit(5000);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.now);
        uint64_t count = 0;
        EXPECT_EQ(limit.note(s.now, &count), s.prints);
        if (s.prints) {
            EXPECT_EQ(count, s.count);
        }
    }
}

// When the condition ends, the occurrences no line reported are taken once.
TEST(RepeatLimit, HeldOccurrencesAreTakenOnce) {
    RepeatLimit limit(1000);
    uint64_t count = 0;
    EXPECT_TRUE(limit.note(0, &count));
    EXPECT_FALSE(limit.note(10, &count));
    EXPECT_FALSE(limit.note(20, &count));
    EXPECT_EQ(limit.take_held(), 2u);
    EXPECT_EQ(limit.take_held(), 0u);
    EXPECT_FALSE(limit.note(30, &count));
    EXPECT_TRUE(limit.note(1000, &count));
    EXPECT_EQ(count, 2u) << "the taken ones are not counted again";
}

TEST(RepeatLimit, SuffixOnlyForSeveral) {
    EXPECT_EQ(repeat_suffix(1, "frames"), "");
    EXPECT_EQ(repeat_suffix(0, "frames"), "");
    EXPECT_EQ(repeat_suffix(12, "frames"), " (12 frames since the last line)");
}

}  // namespace
