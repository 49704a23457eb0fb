// kit_encode's command line.
#include "mediacore/encoder/kit_encode_options.h"

#include <gtest/gtest.h>

namespace {

// Hands argument lists straight to ParseKitEncodeOptions without starting the program. One
// complete list must end up in the option fields, and each faulty list must return false and fill
// in a reason.
TEST(KitEncodeOptions, ValuesInRangeOrARefusalWithItsReason) {
    const std::vector<std::string> good = {"--codec",   "hevc",     "--size", "1280x720", "--fps",
                                           "60",        "--frames", "120",    "--gop",    "60",
                                           "--bitrate", "4000",     "-o",     "out.265"};
    PatternEncodeOptions o;
    std::string reason;
    ASSERT_TRUE(ParseKitEncodeOptions(good, &o, &reason)) << reason;
    EXPECT_TRUE(o.hevc);
    EXPECT_EQ(o.width, 1280);
    EXPECT_EQ(o.height, 720);
    EXPECT_EQ(o.frames, 120);
    EXPECT_EQ(o.bit_rate_kbps, 4000u);
    EXPECT_EQ(o.output, "out.265");

    const std::vector<std::vector<std::string>> bad = {
        {},  // no output
        {"--codec", "vp9", "-o", "x"},
        {"--size", "32x32", "-o", "x"},
        {"--size", "640x360x", "-o", "x"},
        {"--fps", "0", "-o", "x"},
        {"--gop", "12a", "-o", "x"},
        {"--frames", "-1", "-o", "x"},
        {"--loop", "1", "-o", "x"},
        {"-o"},
    };
    // The options object is reused from the accepted list, so nothing here checks what a refused
    // parse leaves in it. The reason string is new for each list, so it can't be left over from
    // the one before.
    for (const auto& args : bad) {
        std::string why;
        EXPECT_FALSE(ParseKitEncodeOptions(args, &o, &why)) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(why.empty());
    }
}

}  // namespace
