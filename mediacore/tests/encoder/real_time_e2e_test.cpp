// End to end: picture and sound keep real time in the RTMP push and the MP4 recording. The engine
// program runs in a sandbox with the simulated logic at 60 pictures/s, a local nginx-rtmp and a
// fake USB disk; channel 0 encodes 640x360/60. About a minute of media is pushed and recorded, once
// with an encoder that keeps up and once with the stand-in encoder held to 30 pictures/s. The files
// are read back with ffprobe's packet times and compared with the wall time the outputs ran; ffmpeg
// must read both without a complaint.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "mediacore/tests/support/engine_session.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/nginx_rtmp.h"
#include "platform/testing/sandbox.h"

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

// About a minute of media; REAL_TIME_TEST_SECONDS asks for a longer measurement run.
std::chrono::seconds media_length() {
    const char* v = std::getenv("REAL_TIME_TEST_SECONDS");
    const long seconds = v ? std::atol(v) : 0;
    return std::chrono::seconds(seconds >= 60 && seconds <= 3600 ? seconds : 60);
}

struct PacketTimes {
    std::vector<double> video, audio;  // pts in seconds, in file order
};

PacketTimes packet_times(const std::string& path) {
    PacketTimes t;
    std::istringstream lines(
        run_capture("ffprobe -v error -show_entries packet=codec_type,pts_time -of csv=p=0 '" +
                    path + "' 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos || line.substr(comma + 1) == "N/A") continue;
        const double pts = std::atof(line.c_str() + comma + 1);
        if (line.compare(0, comma, "video") == 0) t.video.push_back(pts);
        if (line.compare(0, comma, "audio") == 0) t.audio.push_back(pts);
    }
    return t;
}

double span(const std::vector<double>& pts) {
    if (pts.size() < 2) return 0;
    const auto [low, high] = std::minmax_element(pts.begin(), pts.end());
    return *high - *low;
}

double last(const std::vector<double>& pts) {
    return pts.empty() ? 0 : *std::max_element(pts.begin(), pts.end());
}

size_t repeated(std::vector<double> pts) {
    std::sort(pts.begin(), pts.end());
    return pts.size() - std::set<double>(pts.begin(), pts.end()).size();
}

class RealTime : public ::testing::TestWithParam<int> {
  protected:
    NginxRtmp nginx;
    SandboxRoot root;
    engine_test::EngineSession session{root};

    void SetUp() override {
        if (!nginx.start()) GTEST_SKIP() << "nginx with the RTMP module is not available";
        engine_test::EngineOptions options;
        if (GetParam() > 0) options.engine_env = {{"PEMO_VCU_MAX_FPS", std::to_string(GetParam())}};
        ASSERT_EQ(session.start(R"({"wight":640,"height":360,"fps":60,"BitRate":2000})", options),
                  "");
    }
    bool acknowledged(uint8_t code, uint8_t sub, const std::string& request) {
        return session.acknowledged(code, sub, request);
    }
    std::string log() const {
        return root.exists("tmp/vaskolt.log") ? root.read("tmp/vaskolt.log") : "";
    }
};

TEST_P(RealTime, PictureAndSoundSpanTheWallTimeInTheFlvAndTheMp4) {
    const std::string settings = engine_test::programme_only_record_settings(640, 360, 60);
    ASSERT_TRUE(acknowledged(0x08, 0x02, settings)) << session.json();
    const std::string urls = R"({"deviceData":[{"url":")" + nginx.url("pgm") +
                             R"(","status":1},{"url":"rtmp://","status":0},)"
                             R"({"url":"rtmp://","status":0},{"url":"rtmp://","status":0}]})";
    ASSERT_TRUE(acknowledged(0x01, 0x06, urls)) << session.json();
    // The settings restarted channel 0: the outputs start once it has run for a while (the
    // engine notes every 300th unit), so the files begin with the channel's steady pace.
    ASSERT_TRUE(wait_until(
        [&] {
            const std::string text = log();
            const size_t start = text.rfind("AllocEncodeChannel index:0");
            return start != std::string::npos &&
                   text.find("encode h264 index:0", start) != std::string::npos;
        },
        std::chrono::seconds(90)));
    ASSERT_TRUE(acknowledged(0x01, 0x05, R"({"ispush":true,"language":1})")) << session.json();
    ASSERT_TRUE(acknowledged(0x08, 0x01, R"({"language":1,"isStart":true})")) << session.json();

    // Each output's wall time runs from its first unit on disk to the stop command. The MP4 writer
    // puts its header out with the first unit; nginx writes the FLV header and the stream headers
    // (a few hundred bytes) with the first key unit that follows them.
    const std::string flv = nginx.recording("pgm");
    const std::string folder = root.path() + "/" + engine_test::kUsbRecordFolder;
    constexpr off_t kFlvHeaders = 1024;
    Clock::time_point flv_from{}, mp4_from{};
    ASSERT_TRUE(wait_until(
        [&] {
            if (mp4_from == Clock::time_point{} &&
                engine_test::file_bytes(engine_test::programme_recording(folder)) > 0)
                mp4_from = Clock::now();
            if (flv_from == Clock::time_point{} && engine_test::file_bytes(flv) > kFlvHeaders)
                flv_from = Clock::now();
            return mp4_from != Clock::time_point{} && flv_from != Clock::time_point{};
        },
        std::chrono::seconds(60)))
        << log();
    // A minute of media: the wall time itself is what is measured here.
    const Clock::time_point from = std::max(flv_from, mp4_from);
    ASSERT_TRUE(wait_until([&] { return Clock::now() - from >= media_length(); },
                           media_length() + std::chrono::seconds(30)));
    const Clock::time_point mp4_to = Clock::now();
    ASSERT_TRUE(acknowledged(0x08, 0x01, R"({"language":1,"isStart":false})")) << session.json();
    const Clock::time_point flv_to = Clock::now();
    ASSERT_TRUE(acknowledged(0x01, 0x05, R"({"ispush":false,"language":1})")) << session.json();
    session.engine().stop();
    nginx.stop();
    // Pictures that did not reach the outputs, with the reasons the engine and the logic give, for
    // whoever reads the run.
    std::printf("%s%s", lines_with(log(), {" pictures "}).c_str(),
                lines_with(session.engine().peer_output(), {"ticks"}).c_str());

    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    struct Output {
        const char* name;
        std::string path;
        double wall;
    };
    const Output outputs[] = {
        {"FLV at nginx", flv, seconds(flv_to - flv_from)},
        {"MP4", engine_test::programme_recording(folder), seconds(mp4_to - mp4_from)}};
    for (const Output& out : outputs) {
        SCOPED_TRACE(out.name);
        const PacketTimes t = packet_times(out.path);
        std::printf("%s: wall %.3f s, video %.3f s (%zu units), audio %.3f s\n", out.name, out.wall,
                    span(t.video), t.video.size(), span(t.audio));
        EXPECT_NEAR(span(t.video), out.wall, out.wall * 0.01);
        EXPECT_NEAR(span(t.audio), out.wall, out.wall * 0.01);
    }
    for (const std::string& path : {flv, engine_test::programme_recording(folder)}) {
        SCOPED_TRACE(path);
        const PacketTimes t = packet_times(path);
        ASSERT_GT(t.video.size(), 100u);
        ASSERT_GT(t.audio.size(), 100u) << lines_with(log(), {"audio"});
        std::printf("%s: last video %.3f s, last audio %.3f s\n", path.c_str(), last(t.video),
                    last(t.audio));
        EXPECT_NEAR(last(t.video), last(t.audio), 0.2);
        EXPECT_EQ(repeated(t.video), 0u) << "units sharing a time stamp";
        if (GetParam() == 0) {
            // A steady 60 pictures a second: ffmpeg reads the file without a complaint. (With
            // half the pictures the stream's rate varies, and ffmpeg's constant-rate re-timing
            // may put two of them on one of its own ticks.)
            EXPECT_EQ(run_capture("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1"), "");
        } else {
            // The encoder delivers at most the pictures it is held to (fewer on a machine too busy
            // for even those), and the time line keeps their gaps.
            const double rate = t.video.size() / span(t.video);
            EXPECT_LE(rate, GetParam() * 1.1);
            EXPECT_GE(rate, GetParam() * 0.5);
        }
    }
    // The engine said that its encoder fell behind, with the numbers.
    if (GetParam() > 0) {
        EXPECT_NE(log().find(" pictures dropped in 10 s"), std::string::npos);
    }
}

// 0: the encoder keeps up; 30: the stand-in encoder is held to 30 pictures/s, half the logic's.
INSTANTIATE_TEST_SUITE_P(EncoderRates, RealTime, ::testing::Values(0, 30),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("FullRate")
                                                    : "HeldTo" + std::to_string(info.param);
                         });

}  // namespace
