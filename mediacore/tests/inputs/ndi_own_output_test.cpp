// The engine receiving its own NDI|HX output: with "ndi_switch" on, the programme (the logic's
// pictures and the 1 kHz tone of its capture FIFO, encoded to H.264 and AAC) is published on the
// NDI network; started on input 1, that source's sound is decoded and played into the logic's
// playback FIFO 1, where ffmpeg's volumedetect hears it and the zero crossings give 1 kHz.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "mediacore/tests/support/engine_program.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::wav_samples;

using namespace std::chrono_literals;
using testing_support::wait_until;

std::string own_source(const std::string& root) {
    DIR* dir = opendir((root + "/tmp/ndi-send").c_str());
    if (!dir) return "";
    std::string found;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("PEMO-DAX", 0) == 0) found = name;
    }
    closedir(dir);
    return found;
}

size_t file_size(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<size_t>(in.tellg()) : 0;
}

double volume(const std::string& output, const char* which) {
    const size_t at = output.find(which);
    return at == std::string::npos ? -1000 : std::atof(output.c_str() + at + std::strlen(which));
}

TEST(NdiOwnOutput, ProgrammeToneReachesPlaybackOneThroughInputOne) {
    testing_support::SandboxRoot root;
    root.write("run/media/udisk-mmcblk0p1/config/common.json",
               "{\"wight\":1280,\"height\":720,\"fps\":30,\"BitRate\":4000,\"display_mode\":0,"
               "\"mp4v2_switch\":false,\"rtmp_switch\":false,\"ndi_switch\":true,"
               "\"audio_mute\":false,\"rtmp1_url\":\"\",\"rtmp2_url\":\"\",\"rtmp3_url\":\"\","
               "\"rtmp4_url\":\"\"}");
    root.write("dev/hwcodecIP", "");  // the codec device: the programme is encoded
    // The simulated logic first, so that it serves the capture FIFO the engine starts.
    testing_support::ChildProcess peer;
    ASSERT_TRUE(peer.start({testing_support::build_dir() + "/bin/logic_peer"},
                           {{"PEMO_DEVICE_ROOT", root.path()}}, root.path() + "/logic_peer.log"));
    ASSERT_TRUE(
        wait_until([&] { return file_size(root.path() + "/tmp/logic-playback-1.wav") >= 44; }, 20s))
        << peer.output();
    const int command_port = testing_support::free_udp_port();
    engine_test::EngineProgram engine(root, {testing_support::free_tcp_port(), command_port});
    ASSERT_EQ(engine.failure(), "");

    // The programme's sound goes out as AAC.
    std::string source;
    ASSERT_TRUE(wait_until(
        [&] {
            source = own_source(root.path());
            return !source.empty() &&
                   file_size(root.path() + "/tmp/ndi-send/" + source + "/audio.aac") > 20000;
        },
        60s))
        << engine.output();

    const std::string tool = "PEMO_DEVICE_ROOT=" + root.path() +
                             " PEMO_PORT_10000=" + std::to_string(command_port) + " " +
                             testing_support::build_dir() + "/bin/mediacore_cmd ";
    int status = 0;
    ASSERT_TRUE(wait_until(
        [&] { return root.read("tmp/vaskolt.log").find("main wait") != std::string::npos; }, 20s));
    const std::string found = testing_support::run_capture(tool + "ndi-search", &status);
    EXPECT_NE(found.find(source + ";"), std::string::npos) << found;
    testing_support::run_capture(tool + "ndi-start 1 '" + source + "'", &status);
    ASSERT_EQ(status, 0);

    // Two seconds of sound in playback 1, then two more to look at.
    const std::string playback = root.path() + "/tmp/logic-playback-1.wav";
    ASSERT_TRUE(wait_until([&] { return wav_samples(playback).size() > 2 * 2 * 48000; }, 60s))
        << root.read("tmp/vaskolt.log");
    const size_t first = wav_samples(playback).size();
    ASSERT_TRUE(
        wait_until([&] { return wav_samples(playback).size() > first + 2 * 2 * 48000; }, 60s));
    engine.stop();

    const std::string detect = testing_support::run_capture(
        "ffmpeg -hide_banner -nostats -ss 2 -i " + playback + " -af volumedetect -f null - 2>&1",
        &status);
    ASSERT_EQ(status, 0) << detect;
    // The logic peer's capture tone is loud; silence would read -91 dB.
    EXPECT_GT(volume(detect, "max_volume: "), -20) << detect;
    EXPECT_GT(volume(detect, "mean_volume: "), -40) << detect;

    // One second of the left channel: 1 kHz is 2000 sign changes.
    const std::vector<int16_t> samples = wav_samples(playback);
    int changes = 0;
    for (size_t i = first + 2; i < first + 96000 && i < samples.size(); i += 2)
        changes += (samples[i] >= 0) != (samples[i - 2] >= 0);
    // (a loaded machine may put a gap or two into the stream; 440 Hz would give 880)
    EXPECT_NEAR(changes, 2000, 300);
}

}  // namespace
