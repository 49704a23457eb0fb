// The record settings of the seven channels: presets, updates, channels out of range.
#include "mediacore/outputs/h264/channel_plan.h"

#include <gtest/gtest.h>

namespace {

// The plan is one instance shared by the whole program, so it is reset before a test, against
// leftovers, and after it, for whoever comes next.
class ChannelPlanTest : public ::testing::Test {
  protected:
    void SetUp() override { plan.reset(); }
    void TearDown() override { plan.reset(); }
    channel_plan& plan = channel_plan::instance();
};

void expect_settings(const RecordChannelSettings& s, int enable, int width, int height, int fps,
                     int bitrate) {
    EXPECT_EQ(s.enable, enable);
    EXPECT_EQ(s.width, width);
    EXPECT_EQ(s.height, height);
    EXPECT_EQ(s.fps, fps);
    EXPECT_EQ(s.bitrate, bitrate);
}

TEST_F(ChannelPlanTest, EveryChannelStartsOffAtTheDefaults) {
    for (int chn = 0; chn < channel_plan::kChannels; ++chn) {
        SCOPED_TRACE(chn);
        expect_settings(plan.get(chn), 0, 1920, 1080, 60, 8000);
        EXPECT_FALSE(plan.enabled(chn));
    }
}

TEST_F(ChannelPlanTest, UpdatesReachOnlyTheirChannel) {
    // Channels 4 and 6 are checked as well, since an index off by one would switch on a neighbour.
    plan.update(5, {1, 1280, 720, 25, 4000});
    expect_settings(plan.get(5), 1, 1280, 720, 25, 4000);
    EXPECT_TRUE(plan.enabled(5));
    EXPECT_FALSE(plan.enabled(4));
    EXPECT_FALSE(plan.enabled(6));
    plan.update(5, {0, 0, 0, 0, 0});  // the panel's "off" for a channel
    EXPECT_FALSE(plan.enabled(5));
    // Must bring back the defaults, not the zeros stored just before.
    plan.reset();
    expect_settings(plan.get(5), 0, 1920, 1080, 60, 8000);
}

TEST_F(ChannelPlanTest, ChannelsOutOfRangeAreIgnoredAndReadAsOff) {
    // kChannels is the first index past the end. The update writes ones, so reading zeros shows
    // that nothing was stored.
    for (int chn : {-1, channel_plan::kChannels, 9}) {
        SCOPED_TRACE(chn);
        plan.update(chn, {1, 1, 1, 1, 1});
        expect_settings(plan.get(chn), 0, 0, 0, 0, 0);
        EXPECT_FALSE(plan.enabled(chn));
    }
    // No valid channel may be on now, which rules out an index that was wrapped or clamped into
    // range.
    for (int chn = 0; chn < channel_plan::kChannels; ++chn)
        EXPECT_FALSE(plan.enabled(chn));
}

}  // namespace
