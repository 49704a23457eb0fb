// What a decode channel takes, one table: which units lose a leading access-unit delimiter (only
// one with something behind it), and which unit starts a stream at what level (an SPS before the
// unit's first slice, its level byte within the unit).
#include <gtest/gtest.h>

#include <vector>

#include "mediacore/decoder/unit_delimiter.h"

namespace {

TEST(UnitDelimiter, DelimitersTakenOffAndTheUnitsThatStartAStream) {
    struct Case {
        const char* name;
        std::vector<uint8_t> unit;
        size_t delimiter;  // bytes taken off
        int level;         // -1: starts no stream
    };
    const Case cases[] = {
        {"SPS first", {0, 0, 0, 1, 0x67, 0x64, 0, 0x1F, 0xAC}, 0, 0x1F},
        {"delimiter, SPS", {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x67, 0x64, 0, 0x28}, 6, 0x28},
        {"three-byte start codes: delimiter, SEI, SPS",
         {0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x06, 5, 1, 0, 0, 0, 1, 0x67, 0x4D, 0, 0x33},
         5,
         0x33},
        {"slice before SPS",
         {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x41, 0x9A, 0, 0, 1, 0x67, 0x64, 0, 0x28},
         6,
         -1},
        {"IDR slice alone", {0, 0, 0, 1, 0x65, 0x88, 0x84}, 0, -1},
        {"SPS cut before its level", {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x67, 0x64, 0}, 6, -1},
        {"delimiter alone", {0, 0, 0, 1, 0x09, 0xF0}, 0, -1},
        {"start code at the very end", {0x09, 0xF0, 0, 0, 1}, 0, -1},
        {"HEVC parameter set (even header byte)", {0, 0, 0, 1, 0x40, 0x01, 0x0C, 0x01}, 0, -1},
        {"no start code", {1, 2, 3, 4, 0x09, 0xF0, 0x67, 0x64, 0, 0x1F}, 0, -1},
        {"empty", {}, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(leading_delimiter_size(c.unit.data(), c.unit.size()), c.delimiter) << c.name;
        EXPECT_EQ(unit_sequence_level(c.unit.data(), c.unit.size()), c.level) << c.name;
    }
    EXPECT_EQ(leading_delimiter_size(nullptr, 10), 0u);
    EXPECT_EQ(unit_sequence_level(nullptr, 10), -1);
}

}  // namespace
