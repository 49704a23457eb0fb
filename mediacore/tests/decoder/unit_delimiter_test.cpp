// Which units lose a leading access-unit delimiter before they reach a decode channel.
#include <gtest/gtest.h>

#include <vector>

#include "mediacore/decoder/unit_delimiter.h"

namespace {

TEST(UnitDelimiter, OnlyALeadingDelimiterWithSomethingBehindItIsTakenOff) {
    struct Case {
        const char* name;
        std::vector<uint8_t> unit;
        size_t size;
    };
    const Case cases[] = {
        {"four-byte start code", {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x67}, 6},
        {"three-byte start code", {0, 0, 1, 0x09, 0x10, 0, 0, 1, 0x67}, 5},
        {"SPS first", {0, 0, 0, 1, 0x67, 0x64, 0, 0x1F}, 0},
        {"delimiter alone", {0, 0, 0, 1, 0x09, 0xF0}, 0},
        {"no start code", {1, 2, 3, 4, 0x09, 0xF0, 0, 0, 1}, 0},
        {"empty", {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(leading_delimiter_size(c.unit.data(), c.unit.size()), c.size) << c.name;
    EXPECT_EQ(leading_delimiter_size(nullptr, 10), 0u);
}

}  // namespace
