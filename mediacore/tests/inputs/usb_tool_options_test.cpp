/*
 * Feeds argument vectors, program name first, to the parsers of the camera probe and the
 * microphone capture, and checks the verdict, the parsed fields and the reason given for a refused
 * probe line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mediacore/inputs/uac/uac_capture_options.h"
#include "mediacore/inputs/uvc/uvc_probe_options.h"

namespace {

TEST(UsbToolOptions, ProbeAndCaptureCommandLines) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        int device, seconds;
    } probe[] = {
        {{"p", "2"}, true, 2, 0},
        {{"p", "--capture", "5", "127"}, true, 127, 5},
        {{"p", "128"}, false, 0, 0},
        {{"p", "-1"}, false, 0, 0},
        {{"p", "--capture", "0", "1"}, false, 0, 0},
        {{"p", "--capture"}, false, 0, 0},
        {{"p", "1", "2"}, false, 0, 0},
        {{"p", "2x"}, false, 0, 0},
        {{"p"}, false, 0, 0},
    };
    for (const Case& c : probe) {
        // Fresh options for each case, so the expected 0 seconds of a plain "p 2" cannot be left
        // over from another line.
        UvcProbeOptions o;
        std::string reason;
        EXPECT_EQ(ParseUvcProbeOptions(c.args, &o, &reason), c.ok) << c.args.back();
        if (c.ok) {
            EXPECT_EQ(o.device, c.device);
            EXPECT_EQ(o.capture_seconds, c.seconds);
        } else {
            EXPECT_FALSE(reason.empty());
        }
    }
    UacCaptureOptions o;
    std::string reason;
    // The three calls share one options object, so its fields are checked right after the accepted
    // line.
    EXPECT_TRUE(ParseUacCaptureOptions({"c", "--seconds", "3", "7"}, &o, &reason));
    EXPECT_EQ(o.card, 7);
    EXPECT_EQ(o.seconds, 3);
    EXPECT_FALSE(ParseUacCaptureOptions({"c", "8"}, &o, &reason));
    EXPECT_FALSE(ParseUacCaptureOptions({"c", "--seconds", "99999999999999", "1"}, &o, &reason));
}

}  // namespace
