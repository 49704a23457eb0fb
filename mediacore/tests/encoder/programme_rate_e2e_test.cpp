// End to end: the programme at 1280x720 and 2 Mbit/s (bit-rate choice 0, as the README's tour sets
// it) under a simulated logic that stays at 60 pictures/s. At 25, 30 and 60 pictures/s the pushed
// FLV and the MP4 recording carry the channel's rate, never more (the logic's surplus pictures are
// skipped, not encoded in pairs), at the bit rate set, and ffmpeg reads both without a complaint.
// A player that joins the live stream reads the channel's rate from the stream's metadata.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "mediacore/tests/support/engine_session.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/nginx_rtmp.h"
#include "platform/testing/sandbox.h"

namespace {

using namespace testing_support;

constexpr int kBitrateKbps = 2048;  // choice 0
constexpr auto kMediaLength = std::chrono::seconds(20);

struct VideoPackets {
    size_t count = 0;
    double first = 0, last = 0;  // pts, seconds
    double bytes = 0;
};

VideoPackets video_packets(const std::string& path) {
    VideoPackets v;
    std::istringstream lines(run_capture(
        "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,size -of csv=p=0 '" +
        path + "' 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos || line.compare(0, comma, "N/A") == 0) continue;
        const double pts = std::atof(line.c_str());
        if (v.count == 0 || pts < v.first) v.first = pts;
        if (v.count == 0 || pts > v.last) v.last = pts;
        v.bytes += std::atof(line.c_str() + comma + 1);
        ++v.count;
    }
    return v;
}

class ProgrammeRate : public ::testing::TestWithParam<int> {
  protected:
    NginxRtmp nginx;
    SandboxRoot root;
    engine_test::EngineSession session{root};

    void SetUp() override {
        if (!nginx.start()) GTEST_SKIP() << "nginx with the RTMP module is not available";
        ASSERT_EQ(session.start(R"({"wight":1280,"height":720,"fps":60,"BitRate":2048})"), "");
    }
    std::string log() const {
        return root.exists("tmp/vaskolt.log") ? root.read("tmp/vaskolt.log") : "";
    }
};

TEST_P(ProgrammeRate, TheStreamAndTheRecordingCarryTheChannelsRateAndBitRate) {
    const int rate = GetParam();
    const std::string video = R"({"bitrate_Select":0,"display_mode_Select":0,"res_Select":0,)"
                              R"("res_width":1280,"res_height":720,"res_freq":)" +
                              std::to_string(rate) + "}";
    ASSERT_TRUE(session.acknowledged(0x01, 0x00, video)) << session.json();
    const std::string urls = R"({"deviceData":[{"url":")" + nginx.url("pgm") +
                             R"(","status":1},{"url":"","status":0},)"
                             R"({"url":"","status":0},{"url":"","status":0}]})";
    ASSERT_TRUE(session.acknowledged(0x01, 0x06, urls)) << session.json();
    ASSERT_TRUE(session.acknowledged(0x01, 0x05, R"({"ispush":true,"language":1})",
                                     std::chrono::seconds(60)))
        << session.json();
    ASSERT_TRUE(session.acknowledged(0x08, 0x01, R"({"language":1,"isStart":true})",
                                     std::chrono::seconds(60)))
        << session.json();
    const std::string flv = nginx.recording("pgm");
    const std::string folder = root.path() + "/" + engine_test::kUsbRecordFolder;
    ASSERT_TRUE(wait_until(
        [&] {
            return engine_test::file_bytes(engine_test::programme_recording(folder)) > 0 &&
                   engine_test::file_bytes(flv) > 1024;
        },
        std::chrono::seconds(60)))
        << log();
    // A live player meanwhile: ffprobe takes the stream's rate from the metadata nginx passes on.
    std::string live_rate;
    std::thread player([&] {
        live_rate = run_capture(
            "timeout 60 ffprobe -v error -select_streams v:0 -show_entries stream=avg_frame_rate "
            "-of csv=p=0 '" +
            nginx.url("pgm") + "' 2>/dev/null");
    });
    // The media's length is what is measured: its wall time passes.
    const auto from = std::chrono::steady_clock::now();
    const bool waited =
        wait_until([&] { return std::chrono::steady_clock::now() - from >= kMediaLength; },
                   kMediaLength + std::chrono::seconds(30));
    player.join();
    ASSERT_TRUE(waited);
    while (!live_rate.empty() && (live_rate.back() == '\n' || live_rate.back() == '\r'))
        live_rate.pop_back();
    std::printf("%dp/s set: a live player reads %s pictures/s\n", rate, live_rate.c_str());
    EXPECT_EQ(live_rate, std::to_string(rate) + "/1");
    ASSERT_TRUE(session.acknowledged(0x08, 0x01, R"({"language":1,"isStart":false})"))
        << session.json();
    ASSERT_TRUE(session.acknowledged(0x01, 0x05, R"({"ispush":false,"language":1})"))
        << session.json();
    session.engine().stop();
    nginx.stop();

    const bool behind = log().find(" pictures dropped in 10 s") != std::string::npos;
    for (const std::string& path : {flv, engine_test::programme_recording(folder)}) {
        SCOPED_TRACE(path);
        const VideoPackets v = video_packets(path);
        ASSERT_GT(v.count, 100u);
        const double span = v.last - v.first;
        const double pictures_per_second = (v.count - 1) / span;
        const double kbps = v.bytes * 8 / 1000 / span;
        std::printf(
            "%dp/s set: %s: %zu pictures in %.2f s = %.2f pictures/s, %.0f kbit/s (set %d)%s\n",
            rate, path.c_str(), v.count, span, pictures_per_second, kbps, kBitrateKbps,
            behind ? ", encoder behind at times" : "");
        // Never more pictures than the rate; all of them while the encoder keeps up.
        EXPECT_LE(pictures_per_second, rate * 1.02);
        if (!behind) {
            EXPECT_GE(pictures_per_second, rate * 0.97);
        }
        // The stream never runs above the rate set.
        EXPECT_LE(kbps, kBitrateKbps * 1.15);
        // The rate control spends the bit rate over the pictures of a second: an encoder that
        // falls behind on a loaded machine sends fewer pictures, each about the size it would
        // have at the full rate. About: the pictures it gets lie further apart, so more changes
        // between two of them (at load 27-48, 2416 kbit/s at the rate for 2048).
        const double kbps_at_rate = kbps * rate / pictures_per_second;
        if (!behind) {
            EXPECT_NEAR(kbps_at_rate, kBitrateKbps, kBitrateKbps * 0.15);
            EXPECT_NEAR(kbps, kBitrateKbps, kBitrateKbps * 0.15);
        } else {
            EXPECT_NEAR(kbps_at_rate, kBitrateKbps, kBitrateKbps * 0.25);
        }
        EXPECT_EQ(run_capture("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1"), "");
    }
    // The logic's surplus never reaches the stream: the hand-over waits a channel period before it
    // looks at the slot again, so a faster logic's pictures are mostly not taken at all, and one
    // taken early is skipped and counted ("logic above the channel's rate: ..."), which is why
    // the check above is on the pictures, not on that line.
}

INSTANTIATE_TEST_SUITE_P(Rates, ProgrammeRate, ::testing::Values(25, 30, 60),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "At" + std::to_string(info.param);
                         });

}  // namespace
