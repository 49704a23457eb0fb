// The engine program and the logic peer in a sandbox with replayed NDI sources: the tool finds
// them (two of one name each with its own address), starts one on input 0 (the decode channel is
// allocated once with the stream's size, rate and level), its sound reaches the logic's playback
// file at real time with both sides apart, its pictures the logic; the source going away is said
// once in the log, the appliance's story and the status, and its return too; and the stop ends
// the decode channel, whose run prints its statistics within 2 s.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/tests/support/engine_program.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/child_process.h"
#include "platform/testing/ndi_source_folder.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::wav_samples;

using namespace std::chrono_literals;
using testing_support::wait_until;

// Milliseconds into the day of the engine log's first line holding `what`
// ("[I][2026-12-14 13:36:39.635][...]..."); -1 when there is none.
double log_time_ms(const std::string& log, const std::string& what) {
    const size_t at = log.find(what);
    if (at == std::string::npos) return -1;
    const size_t line = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    int h = 0, m = 0;
    double sec = 0;
    if (std::sscanf(log.c_str() + line, "[%*c][%*d-%*d-%*d %d:%d:%lf]", &h, &m, &sec) != 3)
        return -1;
    return (h * 3600 + m * 60) * 1000.0 + sec * 1000;
}

TEST(NdiEndToEndTest, SearchStartPlayAndStop) {
    testing_support::SandboxRoot root;
    root.write("/tmp/.keep", "");
    root.write("/dev/hwcodecDecodeIP", "");  // the decode device, as on the appliance
    const std::string video = root.path() + "/camera.h264";
    int status = 0;
    testing_support::run_capture(
        "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=1280x720:rate=30 "
        "-t 2 -c:v libx264 -profile:v high -level:v 3.1 -pix_fmt yuv420p "
        "-x264-params aud=1:keyint=30 -f h264 " +
            video,
        &status);
    ASSERT_EQ(status, 0);
    const std::vector<uint8_t> stream = testing_support::read_file(video);
    const auto write_cam_a = [&] {
        ndi_test::write_source(
            root.path(), "cam-a", "Test Cam A", std::string(stream.begin(), stream.end()),
            ndi_test::wav_bytes(ndi_test::stereo_tone(4, 440, 1000), 2), "1280x720", "30/1");
    };
    write_cam_a();
    for (const char* twin : {"10.0.0.1", "10.0.0.2"})
        ndi_test::write_source(root.path(), std::string("twin-") + twin, "Twin Cam",
                               ndi_test::tiny_h264(2), "", "640x360", "",
                               twin + std::string(":5961"));

    const std::string bin = testing_support::build_dir() + "/bin/";
    testing_support::ChildProcess peer;
    ASSERT_TRUE(peer.start({bin + "logic_peer"}, {{"PEMO_DEVICE_ROOT", root.path()}},
                           root.path() + "/logic_peer.log"));
    ASSERT_TRUE(wait_until(
        [&] { return std::filesystem::exists(root.path() + "/tmp/logic-playback-0.wav"); }, 10s))
        << peer.output();
    const int command_port = testing_support::free_udp_port();
    engine_test::EngineProgram engine(root, {testing_support::free_tcp_port(), command_port});
    ASSERT_EQ(engine.failure(), "");
    const std::string tool = "PEMO_DEVICE_ROOT=" + root.path() +
                             " PEMO_PORT_10000=" + std::to_string(command_port) + " " + bin +
                             "mediacore_cmd ";
    const auto log = [&] { return root.read("/tmp/vaskolt.log"); };
    ASSERT_TRUE(wait_until([&] { return log().find("main wait") != std::string::npos; }, 20s));

    const std::string found = testing_support::run_capture(tool + "ndi-search", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(found.find("Test Cam A;127.0.0.1:5961"), std::string::npos) << found;
    EXPECT_NE(found.find("Twin Cam;10.0.0.1:5961"), std::string::npos) << found;
    EXPECT_NE(found.find("Twin Cam;10.0.0.2:5961"), std::string::npos) << found;

    testing_support::run_capture(tool + "ndi-start 0 'Test Cam A'", &status);
    EXPECT_EQ(status, 0);
    const std::string alloc = "AllocDecodeChannel index:0, w:1280, h:720, fps:40, level:31";
    ASSERT_TRUE(wait_until([&] { return log().find(alloc) != std::string::npos; }, 20s)) << log();

    // Sound reaches the logic's playback file at real time.
    const std::string playback = root.path() + "/tmp/logic-playback-0.wav";
    ASSERT_TRUE(wait_until([&] { return wav_samples(playback).size() > 48000; }, 20s));
    // The window is timed on both sides of each read of the file: sound written while a read
    // was under way counts as inside the window for the upper bound and outside for the lower.
    using SteadyClock = std::chrono::steady_clock;
    const auto before_first = SteadyClock::now();
    const size_t first = wav_samples(playback).size();
    const auto after_first = SteadyClock::now();
    std::this_thread::sleep_for(6s);
    const auto before_last = SteadyClock::now();
    const std::vector<int16_t> samples = wav_samples(playback);
    const auto after_last = SteadyClock::now();
    const double widest = std::chrono::duration<double>(after_last - before_first).count();
    const double narrowest = std::chrono::duration<double>(before_last - after_first).count();
    const double seconds = static_cast<double>(samples.size() - first) / 2 / 48000;
    // Never faster than real time (5 % of the rate, plus a second for what the playback catches
    // up after a stall: a loaded machine holds the sending thread back). The catch-up may also
    // fall outside the window, so slower is only refused below two thirds of the rate: sound at
    // half its speed, or twice its speed, still fails.
    EXPECT_LE(seconds, 1.05 * widest + 1.0);
    EXPECT_GE(seconds, narrowest * 2 / 3 - 0.5);
    // One second in the middle: the source's first channel (440 Hz; its right one is 1 kHz) on
    // both sides.
    int left = 0, right = 0;
    for (size_t i = first + 2; i < first + 96000 && i + 1 < samples.size(); i += 2) {
        left += (samples[i] >= 0) != (samples[i - 2] >= 0);
        right += (samples[i + 1] >= 0) != (samples[i - 1] >= 0);
    }
    EXPECT_NEAR(left, 880, 30);
    EXPECT_NEAR(right, 880, 30);

    // The pictures reach the logic: the size and rate registers of channel 0 in order.
    const auto registers = [&] { return root.read("/tmp/logic-registers.log"); };
    ASSERT_TRUE(
        wait_until([&] { return registers().find("F0000302=050002D0") != std::string::npos; }, 20s))
        << registers();
    EXPECT_EQ(registers().rfind("F0000301=00000028\nF0000302=050002D0\n", 0), 0u) << registers();
    const std::string receiving = "ndi IN 5   \"Test Cam A\" (127.0.0.1:5961): receiving";
    EXPECT_NE(testing_support::run_capture(tool + "status", &status).find(receiving),
              std::string::npos);

    // The source goes away mid-stream: said once, with why, in the log and the appliance's story,
    // and the input's status tells it; its return is said too.
    const std::string story = "/tmp/appliance.log";
    // Said: in the log, then in the story.
    const auto told = [&](const std::string& line) {
        return log().find(line) != std::string::npos &&
               root.read(story).find(line) != std::string::npos;
    };
    const std::string lost =
        "IN 5: NDI source \"Test Cam A\" (127.0.0.1:5961) lost: gone from the network";
    const std::string back = "IN 5: NDI source \"Test Cam A\" (127.0.0.1:5961) back";
    ndi_test::remove_source(root.path(), "cam-a");
    ASSERT_TRUE(wait_until([&] { return told(lost); }, 30s)) << log();
    const std::string stated = testing_support::run_capture(tool + "status", &status);
    EXPECT_NE(stated.find("ndi IN 5   \"Test Cam A\" (127.0.0.1:5961): lost (gone from the "
                          "network)\n"),
              std::string::npos)
        << stated;
    write_cam_a();
    ASSERT_TRUE(wait_until([&] { return told(back); }, 30s)) << log();
    EXPECT_EQ(testing_support::occurrences(log(), lost), 1u);
    EXPECT_EQ(testing_support::occurrences(root.read(story), lost), 1u);
    EXPECT_EQ(testing_support::occurrences(root.read(story), back), 1u);
    EXPECT_TRUE(wait_until(
        [&] {
            return testing_support::run_capture(tool + "status", &status).find(receiving) !=
                   std::string::npos;
        },
        30s));

    const size_t runs_ended = testing_support::occurrences(engine.output(), "Decoded time = ");
    testing_support::run_capture(tool + "ndi-stop 0", &status);
    EXPECT_EQ(status, 0);
    // The stop ends the run: its statistics line, printed just before "decode safemain exit",
    // comes within 2 s of the engine taking the stop (both times from the engine's log).
    ASSERT_TRUE(wait_until(
        [&] {
            return testing_support::occurrences(engine.output(), "Decoded time = ") > runs_ended;
        },
        20s))
        << engine.output();
    ASSERT_TRUE(
        wait_until([&] { return log().find("decode safemain exit") != std::string::npos; }, 20s));
    const double stop_ms = log_time_ms(log(), "DecodeStop index:0 start");
    const double ended_ms = log_time_ms(log(), "decode safemain exit");
    ASSERT_GE(stop_ms, 0);
    EXPECT_LT(ended_ms - stop_ms, 2000) << log().substr(log().find("DecodeStop index:0 start"));
    ASSERT_TRUE(
        wait_until([&] { return log().find("DecodeStop index:0 end") != std::string::npos; }, 20s));
    EXPECT_EQ(testing_support::occurrences(log(), alloc), 1u);
}

}  // namespace
