// The engine program and the logic peer in a sandbox with USB cameras and a 44.1 kHz mono 440 Hz
// microphone plugged by scripts/fake-usb.sh, driven with mediacore_cmd as a person would: a
// camera's pictures reach the logic (their size in its registers), with access-unit delimiters in
// its units or without, and the status says streaming; the microphone's sound reaches the logic's
// playback at real time, unplugging and plugging again restarts both captures, and the stop frees
// the microphone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/tests/support/engine_program.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::wav_samples;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::wait_until;

std::string source_top() {
    return testing_support::source_dir();
}

// Seconds from the time of the first log line holding `what` ("[I][YYYY-MM-DD hh:mm:ss.mmm]..."
// in local time) to now; -1 without such a line.
double seconds_since_logged(const std::string& log, const std::string& what) {
    const size_t at = log.find(what);
    if (at == std::string::npos) return -1;
    const size_t line = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    std::tm when{};
    int ms = 0;
    if (std::sscanf(log.c_str() + line, "[%*c][%d-%d-%d %d:%d:%d.%d]", &when.tm_year, &when.tm_mon,
                    &when.tm_mday, &when.tm_hour, &when.tm_min, &when.tm_sec, &ms) != 7)
        return -1;
    when.tm_year -= 1900;
    when.tm_mon -= 1;
    when.tm_isdst = -1;
    const auto logged =
        std::chrono::system_clock::from_time_t(std::mktime(&when)) + std::chrono::milliseconds(ms);
    return std::chrono::duration<double>(std::chrono::system_clock::now() - logged).count();
}

// The machine's load average over the last minute per core.
double load_per_core() {
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores ? load / cores : load;
}

class UsbEndToEnd : public ::testing::Test {
  protected:
    testing_support::SandboxRoot root;
    const std::string bin = testing_support::build_dir() + "/bin/";
    testing_support::ChildProcess peer;
    std::unique_ptr<engine_test::EngineProgram> engine;
    std::string tool;

    void SetUp() override {
        root.write("/tmp/.keep", "");
        root.write("/dev/hwcodecDecodeIP", "");  // the decode device, as on the appliance
        ASSERT_TRUE(peer.start({bin + "logic_peer"}, {{"PEMO_DEVICE_ROOT", root.path()}},
                               root.path() + "/logic_peer.log"));
        ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(playback()); }, 20s))
            << peer.output();
        const int command_port = testing_support::free_udp_port();
        engine = std::make_unique<engine_test::EngineProgram>(
            root, engine_test::EnginePorts{testing_support::free_tcp_port(), command_port});
        ASSERT_EQ(engine->failure(), "");
        tool = "PEMO_DEVICE_ROOT=" + root.path() +
               " PEMO_PORT_10000=" + std::to_string(command_port) + " " + bin + "mediacore_cmd ";
        ASSERT_TRUE(wait_until([&] { return log().find("main wait") != std::string::npos; }, 30s));
    }
    void TearDown() override {
        if (engine) engine->stop();
        peer.stop();
    }

    int fake_usb(const std::vector<std::string>& args) {
        testing_support::ChildProcess p;
        std::vector<std::string> argv{source_top() + "/scripts/fake-usb.sh"};
        argv.insert(argv.end(), args.begin(), args.end());
        static int runs = 0;
        if (!p.start(argv, {}, root.path() + "/fake-usb-" + std::to_string(++runs) + ".log"))
            return -1;
        return p.wait_exit(120s);
    }
    std::string command(const std::string& what) {
        int status = 0;
        const std::string out = testing_support::run_capture(tool + what, &status);
        return status == 0 ? out : "<exit " + std::to_string(status) + "> " + out;
    }
    std::string log() const {
        return root.exists("/tmp/vaskolt.log") ? root.read("/tmp/vaskolt.log") : "";
    }
    std::string playback() const { return root.path() + "/tmp/logic-playback-0.wav"; }
    // Every register store the logic took, one "ADDRESS=VALUE" a line.
    std::string registers() const {
        return root.exists("/tmp/logic-registers.log") ? root.read("/tmp/logic-registers.log") : "";
    }
    // Waits until the log holds `what` at least `times` times.
    bool logged(const std::string& what, size_t times, std::chrono::seconds limit) {
        return wait_until([&] { return testing_support::occurrences(log(), what) >= times; },
                          limit);
    }
};

const char kCameraStart[] = "v4l2 device start width:1280, height:720, fps:30";
const char kAlloc[] = "AllocDecodeChannel index:0, w:1280, h:720, fps:40, level:31";
const char kMicStart[] = "start card:1 ok";

// Decode channel 0's size register: width in the high half, height in the low.
const char kSize1280x720[] = "F0000302=050002D0";

TEST_F(UsbEndToEnd, CameraAndMicrophoneReachTheDecoderAndTheLogicAndRestartAfterReplugging) {
    ASSERT_EQ(fake_usb({"plug-camera", root.path(), "0", "--size", "1280x720", "--fps", "30",
                        "--level", "3.1"}),
              0);
    ASSERT_EQ(fake_usb({"plug-mic", root.path(), "1", "--rate", "44100", "--channels", "1", "--hz",
                        "440"}),
              0);
    const auto started = Clock::now();
    // mediacore_cmd prints the answer frame, then what it means.
    EXPECT_NE(command("uvc-start 0").find("\ncamera input 0 enabled\n"), std::string::npos);
    // The camera thread looks every 3 s: on an idle machine both lines come within 8 s.
    ASSERT_TRUE(logged(kCameraStart, 1, 60s)) << log();
    ASSERT_TRUE(logged(kAlloc, 1, 60s)) << log();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    RecordProperty("camera_to_decode_channel_ms", static_cast<int>(seconds * 1000));
    ASSERT_TRUE(wait_until(
        [&] { return command("uvc-status").find("enabled and streaming") != std::string::npos; },
        30s));
    // A picture was decoded and handed to the logic, which took its size.
    EXPECT_TRUE(
        wait_until([&] { return registers().find(kSize1280x720) != std::string::npos; }, 60s))
        << registers() << log();

    // The microphone's sound reaches the logic's playback: as much 440 Hz tone as was captured
    // since the capture started (the log line's time), on both channels.
    ASSERT_TRUE(logged(kMicStart, 1, 60s)) << log();
    ASSERT_TRUE(wait_until([&] { return wav_samples(playback()).size() > 3 * 2 * 48000; }, 60s));
    std::this_thread::sleep_for(8s);  // capture time to measure, not a wait for a condition
    const double captured = seconds_since_logged(log(), kMicStart);
    const std::vector<int16_t> samples = wav_samples(playback());
    // The tone's time in the file from its zero crossings (two per period): pauses where the
    // logic ran dry hold none.
    int left = 0, right = 0;
    for (size_t i = 2; i + 1 < samples.size(); i += 2) {
        left += (samples[i] >= 0) != (samples[i - 2] >= 0);
        right += (samples[i + 1] >= 0) != (samples[i - 1] >= 0);
    }
    // 3 % of the rate, plus half a second for the backlog the first reads catch up when a loaded
    // machine starts the capture late.
    const double tolerance = 0.03 * captured + 0.5;
    std::printf("tone in the logic's playback: %.2f s left, %.2f s right, for %.2f s captured\n",
                left / 880.0, right / 880.0, captured);
    // The capture and playback threads keep their pace at real-time priority. Refused it (a
    // container without the right), they wait behind a busy machine like any thread and the
    // playback's 15 ms FIFO runs dry: above two runnable threads a core, the check would judge
    // the machine, not the engine.
    const bool real_time = log().find("no real-time priority") == std::string::npos;
    const double load = load_per_core();
    if (!real_time && load > 2.0) {
        std::printf("tone not judged: no real-time priority at load %.1f per core\n", load);
    } else {
        EXPECT_NEAR(left / 880.0, captured, tolerance) << samples.size() / 2 << " frames written";
        EXPECT_NEAR(right / 880.0, captured, tolerance);
    }

    // Unplugged, both captures end; plugged again, both start again.
    ASSERT_EQ(fake_usb({"unplug", root.path(), "camera", "0"}), 0);
    ASSERT_EQ(fake_usb({"unplug", root.path(), "mic", "1"}), 0);
    EXPECT_TRUE(logged("free uvc slot 0 video0", 1, 60s)) << log();
    EXPECT_TRUE(logged("free 0 usb_audio_dev card:1", 1, 60s)) << log();
    ASSERT_EQ(fake_usb({"plug-camera", root.path(), "0"}), 0);
    ASSERT_EQ(fake_usb({"plug-mic", root.path(), "1"}), 0);
    EXPECT_TRUE(logged(kCameraStart, 2, 60s)) << log();
    EXPECT_TRUE(logged(kMicStart, 2, 60s)) << log();
    EXPECT_TRUE(wait_until(
        [&] { return command("uvc-status").find("enabled and streaming") != std::string::npos; },
        30s));

    // The stop frees the microphone (its monitor looks every 5 s).
    const size_t freed = testing_support::occurrences(log(), "free 0 usb_audio_dev card:");
    EXPECT_NE(command("uvc-stop 0").find("\ncamera input 0 disabled\n"), std::string::npos);
    EXPECT_TRUE(logged("free 0 usb_audio_dev card:", freed + 1, 30s)) << log();
    EXPECT_TRUE(
        wait_until([&] { return command("uvc-status").find("idle") != std::string::npos; }, 30s));
    EXPECT_TRUE(engine->running());
}

// A camera's pictures reach the logic whether its units open with an access-unit delimiter
// (x264's aud=1, as many cameras send) or not: the logic takes the size of the camera's stream,
// and only then does the status say streaming. Each camera is started, seen and stopped in turn.
TEST_F(UsbEndToEnd, EveryKindOfCameraShowsItsPictures) {
    struct Case {
        const char* name;
        std::vector<std::string> plug;  // fake-usb.sh's options
        const char* size_register;      // the logic's size register once a picture came
    };
    const Case cases[] = {
        {"units opened by a delimiter",
         {"--size", "1280x720", "--fps", "30", "--level", "3.1"},
         kSize1280x720},
        {"units without delimiters",
         {"--size", "640x360", "--fps", "25", "--level", "3.0", "--no-delimiters"},
         "F0000302=02800168"},
    };
    size_t freed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> plug{"plug-camera", root.path(), "0"};
        plug.insert(plug.end(), c.plug.begin(), c.plug.end());
        ASSERT_EQ(fake_usb(plug), 0);
        EXPECT_NE(command("uvc-start 0").find("\ncamera input 0 enabled\n"), std::string::npos);
        EXPECT_TRUE(
            wait_until([&] { return registers().find(c.size_register) != std::string::npos; }, 90s))
            << registers() << log();
        EXPECT_TRUE(wait_until(
            [&] {
                return command("uvc-status").find("enabled and streaming") != std::string::npos;
            },
            30s));
        EXPECT_NE(command("uvc-stop 0").find("\ncamera input 0 disabled\n"), std::string::npos);
        EXPECT_TRUE(wait_until(
            [&] { return command("uvc-status").find("idle") != std::string::npos; }, 30s));
        EXPECT_TRUE(logged("free uvc slot 0 video0", ++freed, 60s)) << log();
        ASSERT_EQ(fake_usb({"unplug", root.path(), "camera", "0"}), 0);
    }
    EXPECT_TRUE(engine->running());
}

}  // namespace
