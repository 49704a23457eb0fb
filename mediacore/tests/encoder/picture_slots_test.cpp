// A picture's time is the logic's slot it was taken in, whatever the hand-over's jitter.
#include "mediacore/encoder/picture_slots.h"

#include <gtest/gtest.h>

#include <vector>

#include "mediacore/outputs/h264/unit_clock.h"

namespace {

TEST(PictureSlotsTest, HandOverTimesBecomeSlotTimes) {
    struct Case {
        const char* name;
        uint32_t rate_num, rate_den;
        std::vector<int64_t> hand_over;  // kUnitClockHz ticks after the first picture
        std::vector<int64_t> expected;
    };
    const Case cases[] = {
        {"60/s, jittered", 60000, 1000, {0, 1900, 2600, 4400, 6100}, {0, 1500, 3000, 4500, 6000}},
        {"every second picture taken", 60000, 1000, {0, 3100, 5900, 9050}, {0, 3000, 6000, 9000}},
        {"two hand-overs in one slot", 60000, 1000, {0, 1000, 1600, 4500}, {0, 1500, 3000, 4500}},
        {"59.94/s", 60000, 1001, {0, 1500, 3003, 4505}, {0, 1501, 3003, 4504}},
        // Twice as many pictures as the rate: the time line stays within two periods of the
        // hand-over.
        {"a logic faster than the rate",
         30000,
         1000,
         {0, 1500, 3000, 4500, 6000, 7500},
         {0, 3000, 6000, 9000, 9001, 12000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureSlots slots(c.rate_num, c.rate_den);
        constexpr int64_t kStart = 5 * kUnitClockHz;
        std::vector<int64_t> got;
        for (int64_t t : c.hand_over)
            got.push_back(slots.taken(kStart + t) - kStart);
        EXPECT_EQ(got, c.expected);
    }
}

}  // namespace
