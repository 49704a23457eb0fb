// The software codec's thread count: four up to 1080p60, more for larger or faster pictures up to
// the cores the machine can spare, and a configured count as it is.
#include "platform/vcu/codec_threads.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* what;
    int width, height;
    double fps;
    int cores, configured;
    int expected;
};

TEST(SoftCodecThreads, FollowTheMacroblockRateUpToTheSpareCores) {
    const Case cases[] = {
        {"1080p60 keeps the default", 1920, 1080, 60, 8, 0, 4},
        {"smaller pictures too", 1280, 720, 30, 8, 0, 4},
        {"2160p60 on 8 cores: all but two", 3840, 2160, 60, 8, 0, 6},
        {"2160p60 on 32 cores: four per 1080p60 share", 3840, 2160, 60, 32, 0, 16},
        {"2160p30 on 16 cores", 3840, 2160, 30, 16, 0, 8},
        {"1080p120 on 16 cores", 1920, 1080, 120, 16, 0, 8},
        {"a small machine never goes below four", 3840, 2160, 60, 2, 0, 4},
        {"a configured count is taken as it is", 3840, 2160, 60, 8, 2, 2},
        {"configured for a small picture", 640, 360, 30, 8, 12, 12},
        {"a configured count out of range is ignored", 1920, 1080, 60, 8, 65, 4},
        {"nothing to encode", 0, 0, 0, 8, 0, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vcu::soft_codec_threads(c.width, c.height, c.fps, c.cores, c.configured),
                  c.expected)
            << c.what;
}

}  // namespace
