// End to end: the engine program in a sandbox with the simulated logic at 60 pictures/s, commanded
// as the control program does: channel 0 encodes the programme at 1280x720/60 and its units reach
// a local nginx-rtmp and the programme recording; the recorded inputs get channels of their own;
// a new picture size restarts channel 0 and the next recording has only the new size. The results
// are read back with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "mediacore/tests/support/engine_session.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/nginx_rtmp.h"
#include "platform/testing/sandbox.h"

namespace {

using namespace testing_support;

struct VideoFacts {
    std::string codec;
    int width = 0, height = 0;
    int frames = 0;
    double seconds = 0;
    std::set<std::string> sizes;  // of every decoded picture
};

VideoFacts facts(const std::string& path) {
    VideoFacts f;
    const ProbeResult p = ffprobe(path);
    f.codec = p.video_codec;
    f.width = p.width;
    f.height = p.height;
    // One line per decoded picture: "width=W|height=H|best_effort_timestamp_time=T".
    std::istringstream frames(
        run_capture("ffprobe -v error -select_streams v:0 -show_entries "
                    "frame=width,height,best_effort_timestamp_time -of compact=p=0:nk=0 '" +
                    path + "'"));
    auto value = [](const std::string& line, const std::string& key) {
        const size_t at = line.find(key + "=");
        if (at == std::string::npos) return std::string();
        const size_t from = at + key.size() + 1;
        return line.substr(from, line.find('|', from) - from);
    };
    double first = -1, last = 0;
    for (std::string line; std::getline(frames, line);) {
        if (line.empty()) continue;
        f.sizes.insert(value(line, "width") + "," + value(line, "height"));
        const double t = std::atof(value(line, "best_effort_timestamp_time").c_str());
        if (first < 0) first = t;
        last = t;
        ++f.frames;
    }
    // Frames per second over the decoded pictures' time span.
    f.seconds = f.frames > 1 ? (last - first) * f.frames / (f.frames - 1) : 0;
    return f;
}

// ffmpeg reads, decodes and muxes the whole file without a complaint: no decoder error and no
// time stamp out of order (the outputs stamp units from the time their pictures were taken).
std::string ffmpeg_errors(const std::string& path) {
    return run_capture("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1");
}

// Time of the last video packet of a file that may still be growing (0 while it has none).
double last_video_time(const std::string& path) {
    return std::atof(run_capture("ffprobe -v error -select_streams v:0 -show_entries "
                                 "packet=pts_time -of csv=p=0 '" +
                                 path + "' 2>/dev/null | tail -n 1")
                         .c_str());
}

std::uintmax_t file_size(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

std::vector<std::string> recordings(const std::string& folder, const std::string& channel) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(folder, error))
        if (e.path().filename().string().rfind("VID_" + channel + "_", 0) == 0)
            files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

class EngineEncode : public ::testing::Test {
  protected:
    NginxRtmp nginx;
    SandboxRoot root;
    engine_test::EngineSession session{root};

    void SetUp() override {
        if (!nginx.start()) GTEST_SKIP() << "nginx with the RTMP module is not available";
        ASSERT_EQ(session.start(R"({"wight":1280,"height":720,"fps":60,"BitRate":4000})"), "");
    }
    bool acknowledged(uint8_t code, uint8_t sub, const std::string& request) {
        return session.acknowledged(code, sub, request);
    }
};

TEST_F(EngineEncode, ProgrammeAndInputsReachRtmpAndRecordingAndANewSizeRestartsChannelZero) {
    const std::string settings =
        R"({"isEnable":[1,1,0,1,0,0,0],"format":[1,1,1,1,1,1,1],"bitrate":[1,3,3,3,3,3,3],)"
        R"("resolution":[{"width":1280,"height":720,"freq":60},{"width":640,"height":360,"freq":60},)"
        R"({"width":640,"height":360,"freq":60},{"width":640,"height":360,"freq":60},)"
        R"({"width":640,"height":360,"freq":60},{"width":640,"height":360,"freq":60},)"
        R"({"width":640,"height":360,"freq":60}]})";
    ASSERT_TRUE(acknowledged(0x08, 0x02, settings)) << session.json();
    const std::string urls = R"({"deviceData":[{"url":")" + nginx.url("pgm") +
                             R"(","status":1},{"url":"rtmp://","status":0},)"
                             R"({"url":"rtmp://","status":0},{"url":"rtmp://","status":0}]})";
    ASSERT_TRUE(acknowledged(0x01, 0x06, urls)) << session.json();
    ASSERT_TRUE(acknowledged(0x01, 0x05, R"({"ispush":true,"language":1})")) << session.json();
    ASSERT_TRUE(acknowledged(0x08, 0x01, R"({"language":1,"isStart":true})")) << session.json();
    // The recording lasts while the push carries 8 more seconds of pictures, however fast the
    // machine makes them.
    const double recording_from = last_video_time(nginx.recording("pgm"));
    ASSERT_TRUE(
        wait_until([&] { return last_video_time(nginx.recording("pgm")) >= recording_from + 8; },
                   std::chrono::seconds(120)));
    ASSERT_TRUE(acknowledged(0x08, 0x01, R"({"language":1,"isStart":false})")) << session.json();
    ASSERT_TRUE(acknowledged(0x01, 0x05, R"({"ispush":false,"language":1})")) << session.json();

    const std::string folder = root.path() + "/" + engine_test::kUsbRecordFolder;
    const std::vector<std::string> pgm = recordings(folder, "PGM");
    ASSERT_EQ(pgm.size(), 1u) << session.engine().output();
    EXPECT_EQ(recordings(folder, "IN1").size(), 1u);
    EXPECT_EQ(recordings(folder, "IN3").size(), 1u);
    EXPECT_TRUE(recordings(folder, "IN2").empty());

    // New programme size: channel 0 restarts, and a new recording has only the new size.
    ASSERT_TRUE(acknowledged(
        0x01, 0x00,
        R"({"bitrate_Select":1,"display_mode_Select":0,"res_Select":1,"res_width":640,)"
        R"("res_height":360,"res_freq":60})"))
        << session.json();
    ASSERT_TRUE(acknowledged(0x08, 0x01, R"({"language":1,"isStart":true})")) << session.json();
    // The new recording holds pictures (some 100 KB of them) before it stops.
    ASSERT_TRUE(wait_until(
        [&] {
            const std::vector<std::string> now = recordings(folder, "PGM");
            return now.size() == 2 && file_size(now[0] == pgm[0] ? now[1] : now[0]) >= 100000;
        },
        std::chrono::seconds(60)));
    ASSERT_TRUE(acknowledged(0x08, 0x01, R"({"language":1,"isStart":false})")) << session.json();
    session.engine().stop();
    nginx.stop();

    const std::vector<std::string> pgm_after = recordings(folder, "PGM");
    ASSERT_EQ(pgm_after.size(), 2u);
    for (const std::string& file : {nginx.recording("pgm"), pgm[0]}) {
        SCOPED_TRACE(file);
        const VideoFacts f = facts(file);
        EXPECT_EQ(f.codec, "h264");
        EXPECT_EQ(f.width, 1280);
        EXPECT_EQ(f.height, 720);
        ASSERT_GT(f.seconds, 5);
        // Units carry the time their picture was taken: a loaded machine's encoder may take
        // fewer than the logic's 60 pictures a second, never more.
        EXPECT_LE(f.frames / f.seconds, 63.0) << f.frames << " frames in " << f.seconds;
        EXPECT_GE(f.frames / f.seconds, 5.0) << f.frames << " frames in " << f.seconds;
        EXPECT_EQ(ffmpeg_errors(file), "");
    }
    for (const char* channel : {"IN1", "IN3"}) {
        const VideoFacts f = facts(recordings(folder, channel)[0]);
        EXPECT_EQ(f.codec, "h264") << channel;
        EXPECT_EQ(f.width, 640) << channel;
    }
    const std::string newest = pgm_after[0] == pgm[0] ? pgm_after[1] : pgm_after[0];
    const VideoFacts f = facts(newest);
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(f.height, 360);
    EXPECT_EQ(f.sizes, std::set<std::string>{"640,360"});
    EXPECT_EQ(ffmpeg_errors(newest), "");
}

}  // namespace
