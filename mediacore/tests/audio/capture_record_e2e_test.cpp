// End to end: the programme sound that the paced capture thread takes from the simulated logic
// reaches the recording whole. The engine program runs in a sandbox with the logic peer (which
// fills the programme's capture FIFO with a tone at 48 kHz) and a fake USB disk; the programme is
// recorded for some ten seconds and the MP4's audio packets are read back with ffprobe. The
// recorder stamps each AAC frame with the time it was handed over, so the packet times show the
// capture's pace: as many frames as the time they span (no sound lost) and no hole between two.
//
// The logic's FIFO holds only some 37 ms of sound. A machine that gives the capture thread no
// real-time priority, or that holds back the simulated logic itself, can let it overflow whatever
// the capture does; the FIFO counts the words it could not take. So the test asks two things: a
// frame missing from the file is always one the FIFO counted as lost (the engine loses nothing it
// took); and where neither process was held back (the engine notes a capture woken late, the
// peer counts its late passes), the FIFO lost nothing at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "mediacore/tests/support/engine_session.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/logic_audio_fifo.h"
#include "platform/phys_mem.h"
#include "platform/testing/sandbox.h"

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

constexpr double kFrameSeconds = 1024.0 / 48000;
constexpr double kFrameWords = 512;

std::vector<double> audio_packet_times(const std::string& path) {
    std::vector<double> times;
    std::istringstream lines(
        run_capture("ffprobe -v error -select_streams a -show_entries packet=pts_time -of "
                    "csv=p=0 '" +
                    path + "' 2>/dev/null"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line != "N/A") times.push_back(std::atof(line.c_str()));
    std::sort(times.begin(), times.end());
    return times;
}

TEST(CaptureRecording, TheProgrammeSoundIsRecordedWithoutALostFrameOrAHole) {
    SandboxRoot root;
    engine_test::EngineSession session(root);
    ASSERT_EQ(session.start(R"({"wight":640,"height":360,"fps":30,"BitRate":1000})"), "");
    const std::string settings = engine_test::programme_only_record_settings(640, 360, 30);
    ASSERT_TRUE(session.acknowledged(0x08, 0x02, settings)) << session.json();
    ASSERT_TRUE(session.acknowledged(0x08, 0x01, R"({"language":1,"isStart":true})"))
        << session.json();
    // The FIFO's count of lost words, in the window the engine and the logic peer share.
    host::PhysWindow window;
    ASSERT_TRUE(window.map(host::kAudioFifoPhys, host::kAudioFifoSize));
    const logic_audio::LogicAudioRings rings(window.data());
    const auto fifo_lost_words = [&] { return rings.dropped(logic_audio::capture_ring(0)); };
    const uint32_t lost_before = fifo_lost_words();
    const std::string folder = root.path() + "/" + engine_test::kUsbRecordFolder;
    std::string file;
    ASSERT_TRUE(wait_until(
        [&] {
            file = engine_test::programme_recording(folder);
            return engine_test::file_bytes(file) > 0;
        },
        std::chrono::seconds(60)));
    // Ten seconds of sound: the wall time is what is recorded here.
    const Clock::time_point from = Clock::now();
    ASSERT_TRUE(wait_until([&] { return Clock::now() - from >= std::chrono::seconds(10); },
                           std::chrono::seconds(40)));
    ASSERT_TRUE(session.acknowledged(0x08, 0x01, R"({"language":1,"isStart":false})"))
        << session.json();
    const double fifo_lost_frames = (fifo_lost_words() - lost_before) / kFrameWords;
    session.engine().stop();
    const std::string log = root.exists("tmp/vaskolt.log") ? root.read("tmp/vaskolt.log") : "";
    const std::string peer = session.engine().peer_output();
    const bool capture_real_time = log.find("no real-time priority") == std::string::npos;
    const bool capture_on_time = log.find("fpga audio capture chn:0: woke") == std::string::npos;
    const bool peer_on_time =
        peer.find("logic_peer: 0 sound fill passes late") != std::string::npos;
    std::printf("capture thread %s real-time priority, %s; %s; %.1f frames lost in the FIFO\n",
                capture_real_time ? "with" : "without",
                capture_on_time ? "woken on time" : "woken late",
                peer_on_time ? "the logic peer kept its pace" : "the logic peer was held back",
                fifo_lost_frames);

    const std::vector<double> times = audio_packet_times(file);
    ASSERT_GT(times.size(), 300u) << log;
    const double span = times.back() - times.front();
    // The frames fill the time they span: a lost block would leave the count a frame short.
    const double frames_in_span = span / kFrameSeconds + 1;
    std::printf("%zu audio frames over %.3f s (%.1f frames of time)\n", times.size(), span,
                frames_in_span);
    EXPECT_LE(static_cast<double>(times.size()), frames_in_span + 2.0);
    EXPECT_GE(static_cast<double>(times.size()) + fifo_lost_frames, frames_in_span - 2.0)
        << "frames missing that the FIFO did not lose";
    // The steps between frames: the first ones follow the recording's start, not the capture.
    std::vector<double> steps;
    for (size_t i = 3; i < times.size(); ++i)
        steps.push_back(times[i] - times[i - 1]);
    std::sort(steps.begin(), steps.end());
    const double widest = steps.back();
    std::printf("steps between audio frames: median %.1f ms, 99th %.1f ms, widest %.1f ms\n",
                steps[steps.size() / 2] * 1000, steps[steps.size() * 99 / 100] * 1000,
                widest * 1000);
    // Held back by the machine, the capture may find the FIFO overflowed: the checks above hold.
    if (!capture_real_time || !capture_on_time || !peer_on_time) return;
    EXPECT_EQ(fifo_lost_frames, 0.0) << peer;
    // A frame that is lost leaves the time line a frame behind for good; one handed over late (a
    // busy machine holds the capture thread back) is followed by the next one close behind, and
    // the line catches up. So the frames may fall behind the time they span for a moment, but
    // never more than two frames for longer than a few frames.
    size_t behind_run = 0, longest_behind_run = 0;
    for (size_t i = 3; i < times.size(); ++i) {
        const double behind = (times[i] - times[3]) / kFrameSeconds - static_cast<double>(i - 3);
        behind_run = behind > 2.0 ? behind_run + 1 : 0;
        longest_behind_run = std::max(longest_behind_run, behind_run);
    }
    EXPECT_LE(longest_behind_run, 10u) << "frames more than two behind their time, in a row";
}

}  // namespace
