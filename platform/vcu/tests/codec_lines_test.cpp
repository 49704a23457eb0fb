// The codec libraries' console lines: a line repeating with other numbers is printed when it
// starts and then once per period with its count; other messages pass on their own; the count
// held back when a codec closes is printed then.
#include "platform/vcu/codec_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kUnderflow1 =
    "[libx264 @ 0x55d0c3a1b2c0] VBV underflow (frame 12, -4012 bits)\n";
constexpr const char* kUnderflow2 =
    "[libx264 @ 0x55d0c3a1b2c0] VBV underflow (frame 13, -977 bits)\n";
constexpr const char* kUnderflow3 =
    "[libx264 @ 0x55d0c3a1b2c0] VBV underflow (frame 14, -5 bits)\n";
constexpr const char* kOther = "[libx264 @ 0x55d0c3a1b2c0] using cpu capabilities: MMX2 SSE2\n";

TEST(CodecLineKind, NumbersAndAddressesAreOneKind) {
    EXPECT_EQ(vcu::codec_line_kind(kUnderflow1), vcu::codec_line_kind(kUnderflow2));
    EXPECT_EQ(vcu::codec_line_kind("[h264 @ 0xdeadbeef] x 12"),
              vcu::codec_line_kind("[h264 @ 0x1f] x 7"));
    EXPECT_NE(vcu::codec_line_kind(kUnderflow1), vcu::codec_line_kind(kOther));
    EXPECT_EQ(vcu::codec_line_kind("frame 0x, -3 bits"), "frame #x, -# bits");
}

TEST(CodecLines, ARepeatingLineIsPrintedAtItsStartThenOncePerPeriodWithItsCount) {
    struct Step {
        const char* line;
        uint64_t at_ms;
        std::string shown;
    };
    const std::vector<Step> steps = {
        {kUnderflow1, 0, kUnderflow1},
        {kUnderflow2, 20, ""},
        {kOther, 30, kOther},  // another message is not held by the first
        {kUnderflow2, 40, ""},
        {kUnderflow3, 9999, ""},
        {kUnderflow3, 10000,
         "[libx264 @ 0x55d0c3a1b2c0] VBV underflow (frame 14, -5 bits) (4 lines like it since "
         "the last line)\n"},
        {kUnderflow1, 10001, ""},
        {kOther, 10002, ""},
        {kUnderflow2, 25000,
         "[libx264 @ 0x55d0c3a1b2c0] VBV underflow (frame 13, -977 bits) (2 "
         "lines like it since the last line)\n"},
    };
    vcu::CodecLines lines(10000);
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.at_ms) + " " + s.line);
        EXPECT_EQ(lines.pass(s.line, s.at_ms), s.shown);
    }
    // What is still held back when the codec closes: the last such line with its count.
    EXPECT_EQ(lines.flush(), "[libx264 @ 0x55d0c3a1b2c0] using cpu capabilities: MMX2 SSE2\n");
    EXPECT_EQ(lines.flush(), "") << "a count is printed once";
}

TEST(CodecLines, FlushCountsEveryHeldKind) {
    vcu::CodecLines lines(1000);
    lines.pass(kUnderflow1, 0);
    lines.pass(kUnderflow2, 1);
    lines.pass(kUnderflow3, 2);
    lines.pass("[h264 @ 0x1] error while decoding MB 3 4\n", 3);
    EXPECT_EQ(lines.flush(),
              "[libx264 @ 0x55d0c3a1b2c0] VBV underflow (frame 14, -5 bits) (2 "
              "lines like it since the last line)\n");
}

}  // namespace
