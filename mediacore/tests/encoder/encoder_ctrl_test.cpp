// The encode channel controller: which channels run which video ids, refusals, restarts that
// rewrite the settings file, and stops that always come back, also during a run's set-up.
#include "mediacore/encoder/encoder_ctrl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "mediacore/encoder/channel_gate.h"
#include "mediacore/encoder/channel_main.h"
#include "mediacore/outputs/h264/channel_plan.h"
#include "mediacore/runtime/logger.h"
#include "mediacore/tests/support/channel_rig.h"
#include "mediacore/tests/support/fake_encoder_outputs.h"

namespace {

using testing_support::ChannelSandbox;

// A stand-in application: notes its run and behaves like a channel (raises its byte, ends once
// the byte is cleared).
std::mutex g_runs_mutex;
std::vector<std::pair<int, int>> g_runs;  // (chID, videoID)

int fake_app(int argc, char const* const* argv) {
    EXPECT_EQ(argc, 7);
    const int ch = std::atoi(argv[4]);
    {
        std::lock_guard<std::mutex> lock(g_runs_mutex);
        g_runs.emplace_back(ch, std::atoi(argv[6]));
    }
    if (!RaiseEncodeEnable(ch)) return 0;
    while (encode_enable[ch])
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Controller : ::testing::Test {
    ChannelSandbox root;
    EncoderCtrl ctrl;
    void SetUp() override {
        logger_instance().set_path(root.path() + "/tmp/vaskolt.log");
        ctrl.SetAppMain(fake_app);
        ctrl.SetRetryMs(20);
        std::lock_guard<std::mutex> lock(g_runs_mutex);
        g_runs.clear();
        for (int v = 0; v < channel_plan::kChannels; ++v)
            channel_plan::instance().update(v, {v == 0, 320, 192, 60, 2000});
    }
    void TearDown() override {
        ctrl.StopEncode();
        ctrl.StopMainChannel();
    }
    std::map<int, int> running() {
        std::map<int, int> channels;
        std::lock_guard<std::mutex> lock(g_runs_mutex);
        for (const auto& [ch, video] : g_runs)
            channels[ch] = video;
        return channels;
    }
};

TEST_F(Controller, RestartLayersGivesTheEnabledInputsToChannelsOneToThree) {
    struct Case {
        std::vector<int> enabled;
        std::map<int, int> channels;
    };
    const Case cases[] = {
        {{}, {}},
        {{2, 4, 5, 6}, {{1, 2}, {2, 4}, {3, 5}}},
        {{1, 2, 3, 4, 5, 6}, {{1, 1}, {2, 2}, {3, 3}}},
    };
    for (const Case& c : cases) {
        for (int v = 1; v <= 6; ++v)
            channel_plan::instance().update(v, {0, 320, 192, 60, 2000});
        for (int v : c.enabled)
            channel_plan::instance().update(v, {1, 320, 192, 60, 2000});
        {
            std::lock_guard<std::mutex> lock(g_runs_mutex);
            g_runs.clear();
        }
        EXPECT_EQ(ctrl.RestartLayers(), 0);
        ASSERT_TRUE(
            testing_support::wait_until([&] { return running().size() == c.channels.size(); }));
        EXPECT_EQ(running(), c.channels);
        for (int ch = 1; ch <= 3; ++ch)
            EXPECT_EQ(ctrl.Running(ch), c.channels.count(ch) == 1) << ch;
    }
    EXPECT_EQ(ctrl.StopEncode(), 0);
    for (int ch = 1; ch <= 3; ++ch)
        EXPECT_FALSE(ctrl.Running(ch));
}

TEST_F(Controller, AllocatingARunningChannelIsRefused) {
    EXPECT_EQ(ctrl.AllocEncodeChannel(2, 3), 0);
    EXPECT_EQ(ctrl.AllocEncodeChannel(2, 4), -1);
    ASSERT_TRUE(testing_support::wait_until([&] { return running().size() == 1; }));
    EXPECT_EQ(running(), (std::map<int, int>{{2, 3}}));
}

TEST_F(Controller, RestartMainChannelRewritesTheSettingsFileAndRunsAgain) {
    EXPECT_EQ(ctrl.StartMainChannel(), 0);
    ASSERT_TRUE(testing_support::wait_until([&] { return ctrl.MainChannelRunning(); }));
    const std::string file = root.path() + "/tmp/encode_0.cfg";
    EXPECT_NE(read_file(file).find("Width=320"), std::string::npos);
    channel_plan::instance().update(0, {1, 640, 360, 60, 2000});
    EXPECT_EQ(ctrl.RestartMainChannel(), 0);
    ASSERT_TRUE(testing_support::wait_until([&] {
        std::lock_guard<std::mutex> lock(g_runs_mutex);
        return g_runs.size() == 2;
    }));
    EXPECT_NE(read_file(file).find("Width=640"), std::string::npos);
    EXPECT_TRUE(testing_support::wait_until([&] { return ctrl.MainChannelRunning(); }));
    EXPECT_EQ(ctrl.StopMainChannel(), 0);
    EXPECT_FALSE(ctrl.MainChannelRunning());
}

// Channel 0 is starting from its allocation until its run takes pictures; a run that ends
// without (no codec device) is tried again now and then, and the channel no longer counts as
// starting, so nobody waits for it.
TEST_F(Controller, StartingLastsUntilTheRunTakesPicturesOrFails) {
    EXPECT_FALSE(ctrl.MainChannelStarting());
    EXPECT_EQ(ctrl.StartMainChannel(), 0);
    ASSERT_TRUE(testing_support::wait_until([&] { return ctrl.MainChannelRunning(); }));
    EXPECT_FALSE(ctrl.MainChannelStarting());
    EXPECT_EQ(ctrl.StopMainChannel(), 0);

    ctrl.SetAppMain([](int, char const* const*) { return 1; });
    EXPECT_EQ(ctrl.StartMainChannel(), 0);
    ASSERT_TRUE(testing_support::wait_until([&] { return !ctrl.MainChannelStarting(); }));
    EXPECT_TRUE(ctrl.Running(0)) << "still allocated, trying again";
    EXPECT_FALSE(ctrl.MainChannelRunning());
    EXPECT_EQ(ctrl.StopMainChannel(), 0);
    EXPECT_FALSE(ctrl.MainChannelStarting());
}

TEST_F(Controller, AnIdleStopEncodeReturnsAtOnceAndLogsBothLines) {
    encode_enable[1] = 1;
    EXPECT_EQ(ctrl.StopEncode(), 0);
    EXPECT_EQ(encode_enable[1].load(), 0);
    const std::string log = read_file(root.path() + "/tmp/vaskolt.log");
    EXPECT_NE(log.find("StopEncode start"), std::string::npos);
    EXPECT_NE(log.find("StopEncode over"), std::string::npos);
}

// The real application: a stop issued while the run is still setting up (a delay before the
// enable) must never leave the join waiting.
TEST_F(Controller, AStopDuringTheStartUpOfARunNeverHangs) {
    testing_support::FakeEncoderOutputs outputs;
    testing_support::PeerThread peer;
    ASSERT_TRUE(peer.ok()) << peer.reason();
    ctrl.SetAppMain(nullptr);
    // Each run creates "Stream.bin" below the device root: the sandbox.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(root.path().c_str()), 0);
    g_before_encode_enable = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(ctrl.AllocEncodeChannel(0, 0), 0);
        if (i % 2) std::this_thread::sleep_for(std::chrono::milliseconds(i % 7));
        ASSERT_EQ(ctrl.StopMainChannel(), 0) << i;
        ASSERT_FALSE(ctrl.MainChannelRunning());
    }
    g_before_encode_enable = nullptr;
    EXPECT_EQ(chdir(here), 0);
}

// The engine's start-up starts channel 0 while its command thread may already take a request that
// restarts it (the command port opens first, and a loaded machine may delay the start-up): the
// two starts and stops of one channel come one after the other, never interleaved (an
// interleaved pair lost a thread or joined one twice, and the engine ended).
TEST_F(Controller, StartsAndStopsFromTwoThreadsComeOneAfterTheOther) {
    const auto starts = [this](bool restart) {
        for (int i = 0; i < 150; ++i) {
            if (restart)
                ctrl.RestartMainChannel();
            else
                ctrl.StartMainChannel();
            if (i % 5 == 0) ctrl.StopMainChannel();
        }
    };
    std::thread startup(starts, false);
    std::thread command(starts, true);
    startup.join();
    command.join();
    EXPECT_EQ(ctrl.StartMainChannel(), 0);
    EXPECT_TRUE(testing_support::wait_until([&] { return ctrl.MainChannelRunning(); }));
    EXPECT_EQ(ctrl.StopMainChannel(), 0);
    EXPECT_FALSE(ctrl.Running(0));
}

}  // namespace
