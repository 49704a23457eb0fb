// The programme's rate as the simulated logic reads it from the engine's channel settings.
#include "platform/logic_peer/programme_rate.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgrammeRateText, ReadsTheFrameRateLineOrNothing) {
    struct Case {
        const char* text;
        int rate;
    };
    const Case cases[] = {
        {"[INPUT]\nWidth=1280\n[RATE_CONTROL]\nFrameRate=30\nBitRate=2048\n", 30},
        {"FrameRate=25", 25},                  // no line end
        {"FrameRate=60\nFrameRate=30\n", 60},  // the first counts
        {"XFrameRate=30\n", 0},                // not the key
        {"FrameRate=\n", 0},
        {"FrameRate=30.5\n", 0},
        {"FrameRate=0\n", 0},
        {"FrameRate=241\n", 0},
        {"FrameRate=99999999999\n", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logic_peer::programme_rate_of(c.text), c.rate) << c.text;
}

}  // namespace
