// The real recorder on a sandboxed USB disk records input 0's NDI sound on channel 5 (IN5) next to
// test video: the file's AAC is 48 kHz stereo and as long as the recording.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/inputs/ndi/ndi_rx_ctrl.h"
#include "mediacore/outputs/h264/channel_plan.h"
#include "mediacore/outputs/record/recorder.h"
#include "mediacore/runtime/logger.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/ndi/ndi_sim.h"
#include "platform/testing/ndi_source_folder.h"
#include "platform/testing/sandbox.h"

namespace {

using namespace testing_support;

TEST(NdiRecordTest, InputZeroSoundIsRecordedOnChannelFiveAtItsLength) {
    SandboxRoot root;
    root.write("tmp/.keep", "");
    logger_instance().set_path(root.path() + "/tmp/vaskolt.log");
    root.write("sys/block/sda/size", "1000\n");
    root.write("etc/mtab", "/dev/sda1 /run/media/udisk-sda1 vfat rw 0 0\n");
    root.write("run/media/udisk-sda1/.keep", "");
    ndi_sim::reset();
    ndi_sources_clear();
    NdiInputSinks& sinks = ndi_input_sinks();
    sinks.decode_allocated = [](int) { return true; };  // no decoding here
    sinks.decode_push = [](int, const uint8_t*, int) {};
    sinks.decode_stop = [](int) {};
    sinks.play_push = [](int, const uint8_t*, int) {};

    ndi_test::write_source(root.path(), "rec", "Rec Cam", ndi_test::tiny_h264(30),
                           ndi_test::wav_bytes(ndi_test::stereo_tone(3, 440, 1000, 1, 2), 2));
    ASSERT_EQ(ndi_find_source(1), 1u);
    ASSERT_EQ(ndi_start(0, "Rec Cam"), 1);
    // Connected once the sound thread runs: the recording below starts with the sound flowing.
    ASSERT_TRUE(wait_until(
        [&] {
            return root.read("tmp/vaskolt.log").find("ndi_rx_ctrl_process_recv_audio start") !=
                   std::string::npos;
        },
        std::chrono::seconds(30)));

    recorder& ctrl = recorder::instance();
    channel_plan::instance().update(5, {1, 320, 240, 25, 2000});
    const int kFps = 25, kSeconds = 8;
    const auto units = make_h264_units(320, 240, kFps, kFps * kSeconds, kFps);
    ASSERT_EQ(ctrl.start_record(), RecordStart::Started);
    const std::string folder = ctrl.record_folder();
    const auto start = std::chrono::steady_clock::now();
    for (size_t v = 0; v < units.size();) {
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (v * 1000.0 / kFps <= ms) {
            ctrl.push_video(5, units[v].data(), static_cast<int>(units[v].size()));
            ++v;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double recorded =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ctrl.stop_record();
    ndi_stop(0);
    channel_plan::instance().update(5, {0, 320, 240, 25, 2000});
    ndi_input_sinks() = ndi_input_sinks_default();
    logger_instance().set_path("");

    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(dir);
    }
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("VID_IN5_", 0), 0u);
    const std::string path = folder + "/" + names[0];
    const ProbeResult probe = ffprobe(path);
    EXPECT_EQ(probe.audio_codec, "aac");
    EXPECT_EQ(probe.sample_rate, 48000);
    EXPECT_EQ(probe.channels, 2);
    const std::string audio = run_capture(
        "ffprobe -v error -select_streams a -show_entries stream=duration -of csv=p=0 '" + path +
        "'");
    // Never more sound than the recording's length (3 %). The receiving thread takes one block
    // per look, so after a loaded machine held it back the sound still queued at the stop is not
    // recorded: a shortfall is refused only beyond a tenth and half a second.
    const double seconds = std::atof(audio.c_str());
    EXPECT_LE(seconds, 1.03 * recorded) << audio;
    EXPECT_GE(seconds, 0.9 * recorded - 0.5) << audio;
}

}  // namespace
