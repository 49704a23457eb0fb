// End to end: ten seconds of the software encoder, set up by the engine's settings file and
// command line, through the BitstreamWriter and the output hook into the real RTMP push (to a
// private nginx-rtmp) and the real recorder of the programme; both results read back with ffprobe
// and ffmpeg.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "mediacore/app/engine_outputs.h"
#include "mediacore/encoder/encoder_command_line.h"
#include "mediacore/encoder/encoder_output_hook.h"
#include "mediacore/encoder/output_sinks.h"
#include "mediacore/encoder/pattern_encode.h"
#include "mediacore/encoder/vcu_config.h"
#include "mediacore/outputs/h264/channel_plan.h"
#include "mediacore/outputs/h264/output_registry.h"
#include "mediacore/outputs/record/record_mp4_ffmpeg.h"
#include "mediacore/outputs/record/recorder.h"
#include "mediacore/outputs/rtmp/rtmp_pusher_ctrl.h"
#include "mediacore/runtime/logger.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/nginx_rtmp.h"
#include "platform/testing/sandbox.h"
#include "platform/vcu/kit_picformat.h"

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

// The engine's outputs, watched on the way: units counted, none may begin with a delimiter.
std::atomic<int> g_units{0};
std::atomic<int> g_delimiter_units{0};

void watch_unit(void*, const OutputUnit& unit) {
    g_units++;
    const uint8_t* data = unit.data;
    if (unit.size >= 5 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1 &&
        (data[4] & 0x1F) == 9)
        g_delimiter_units++;
}

const OutputDescriptor kWatch = {
    "watch", OutputTakes::Every, nullptr, nullptr, watch_unit, nullptr, nullptr, nullptr,
};

// A watcher in front of the engine's own outputs.
std::vector<const OutputDescriptor*> watched_engine() {
    std::vector<const OutputDescriptor*> list = {&kWatch};
    list.insert(list.end(), engine_outputs().begin(), engine_outputs().end());
    return list;
}

int count_frames(const std::string& path) {
    const std::string out = run_capture(
        "ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames "
        "-of csv=p=0 '" +
        path + "'");
    return std::atoi(out.c_str());
}

// A moving picture: diagonal luma bands, neutral chroma.
void fill_picture(AL_TBuffer* picture, int index) {
    const AL_TDimension dim = AL_PixMapBuffer_GetDimension(picture);
    uint8_t* y = AL_PixMapBuffer_GetPlaneAddress(picture, AL_PLANE_Y);
    uint8_t* uv = AL_PixMapBuffer_GetPlaneAddress(picture, AL_PLANE_UV);
    const int py = AL_PixMapBuffer_GetPlanePitch(picture, AL_PLANE_Y);
    const int puv = AL_PixMapBuffer_GetPlanePitch(picture, AL_PLANE_UV);
    for (int r = 0; r < dim.iHeight; ++r)
        for (int c = 0; c < dim.iWidth; ++c)
            y[r * py + c] = static_cast<uint8_t>((c + r + index * 8) & 0xFF);
    for (int r = 0; r < dim.iHeight / 2; ++r)
        std::memset(uv + r * puv, 128, static_cast<size_t>(dim.iWidth));
}

TEST(EncoderOutputEndToEnd, TenSecondsReachNginxAndTheRecorder) {
    NginxRtmp nginx;
    if (!nginx.start()) GTEST_SKIP() << "nginx with the RTMP module is not available";
    SandboxRoot root;
    root.write("dev/hwcodecIP", "");
    root.write("tmp/.keep", "");
    logger_instance().set_path(root.path() + "/tmp/vaskolt.log");
    const int kWidth = 1280, kHeight = 720, kFps = 30, kSeconds = 10;

    // The channel as the engine sets it up: its settings file and its seven words.
    ASSERT_TRUE(vcu_config_data_init(0, kWidth, kHeight, kFps, 4000));
    ConfigFile cfg;
    SetEncoderConfigDefaults(cfg);
    CfgParser parser;
    const char* argv[] = {"", "-cfg", "/tmp/encode_0.cfg", "--chID", "0", "--videoID", "0"};
    ASSERT_EQ(ParseCommandLine(7, argv, cfg, parser), CommandLineOutcome::kRun);
    CompleteEncoderConfig(cfg);

    // The recorder of the programme on a disk of its own, the push to nginx.
    record_mp4_set_close_wait_ms(50);
    TempDir disk;
    recorder& rec = recorder::instance();
    rec.set_disk_probe([&disk] {
        return std::vector<RecordDisk>{{disk.path(), 64ull << 30, 32ull << 30}};
    });
    channel_plan::instance().update(0, {1, kWidth, kHeight, kFps, 4000});
    ASSERT_EQ(rec.start_record(), RecordStart::Started);
    const std::string folder = rec.record_folder();
    rtmp_pusher_ctrl_init();
    rtmp_pusher_set_enable(1);
    const std::string url = nginx.url("pgm");
    rtmp_pusher_all_url_config_change(url.c_str(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(
        wait_until([] { return rtmp_pusher_connection_count() == 1; }, std::chrono::seconds(20)));
    output_registry_install(watched_engine());

    // Pictures at their pace, with the programme's audio beside them as the capture sends it.
    const auto aac = make_aac_frames(1000, kSeconds * 48000 / 1024 + 2);
    size_t next_aac = 0;
    const auto start = Clock::now();
    PatternEncodeOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.fps = kFps;
    options.frames = kFps * kSeconds;
    options.settings = &cfg.settings;
    auto writer = std::make_unique<BitstreamWriter>(root.path() + "/Stream.bin", cfg);
    options.stream_sink = writer.get();
    std::ostringstream notes;
    const PatternEncodeResult result = RunPatternEncode(
        options,
        [&](AL_TBuffer* picture, int index) {
            std::this_thread::sleep_until(start +
                                          std::chrono::microseconds(index * 1000000LL / kFps));
            fill_picture(picture, index);
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            for (; next_aac < aac.size() && next_aac * 1024 * 1000.0 / 48000 <= ms; ++next_aac) {
                const Unit& frame = aac[next_aac];
                rec.push_audio(0, frame.data(), static_cast<int>(frame.size()));
                rtmp_pusher_push_audio(frame.data(), static_cast<int>(frame.size()));
            }
        },
        notes);
    writer.reset();  // the run's last unit
    EXPECT_TRUE(result.ok) << result.error << "\n" << notes.str();
    EXPECT_EQ(result.pictures, kFps * kSeconds);

    // The push thread sends what is queued before the connection goes.
    EXPECT_TRUE(testing_support::wait_until([] { return rtmp_pusher_queued() == 0; }));
    output_registry_clear();
    rec.stop_record();
    rtmp_pusher_ctrl_uninit();
    nginx.stop();
    rec.set_disk_probe(nullptr);
    rec.reset_for_tests();

    EXPECT_EQ(g_units.load(), kFps * kSeconds);
    EXPECT_EQ(g_delimiter_units.load(), 0);
    EXPECT_EQ(root.read("Stream.bin"), "");

    std::vector<std::string> files = {nginx.recording("pgm")};
    const std::string listing = run_capture("ls '" + folder + "'");
    ASSERT_EQ(listing.rfind("VID_PGM_", 0), 0u) << listing;
    files.push_back(folder + "/" + listing.substr(0, listing.find('\n')));
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const ProbeResult probe = ffprobe(file);
        EXPECT_EQ(probe.video_codec, "h264");
        EXPECT_EQ(probe.width, kWidth);
        EXPECT_EQ(probe.height, kHeight);
        EXPECT_NEAR(count_frames(file), kFps * kSeconds, 10);
        std::string errors;
        EXPECT_TRUE(ffmpeg_decodes_cleanly(file, &errors)) << errors;
    }
}

}  // namespace
