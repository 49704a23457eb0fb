// The MP4 recording's test opener on a real H.264 elementary stream, its failures, the test
// thread on a test clock, and the small helpers of the record writer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "common/time_util.h"
#include "mediacore/outputs/record/record_mp4_ffmpeg.h"
#include "mediacore/outputs/record/record_mp4_remux.h"
#include "mediacore/outputs/record/record_writer.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"

namespace {

using namespace testing_support;

bool remux_file_exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// 0.1 s of 16-bit mono silence at 48 kHz as a WAV file: a sound, no picture.
std::string wav_of_silence() {
    const uint32_t data = 9600;
    std::string wav = "RIFF";
    auto u32 = [&wav](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&wav](uint16_t v) {
        wav += static_cast<char>(v & 0xFF);
        wav += static_cast<char>(v >> 8);
    };
    u32(36 + data);
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(48000);
    u32(96000);
    u16(2);
    u16(16);
    wav += "data";
    u32(data);
    wav.append(data, '\0');
    return wav;
}

class RecordRemux : public ::testing::Test {
  protected:
    void SetUp() override {
        record_mp4_set_close_wait_ms(10);
        root.write("tmp/.keep", "");
    }
    // The elementary stream the opener reads, made by libx264: 30 pictures, a key unit every 10.
    void write_input() {
        std::ofstream out(host::output_path(kRecordRemuxInput), std::ios::binary);
        for (const Unit& unit : make_h264_units(320, 240, 30, 30, 10))
            out.write(reinterpret_cast<const char*>(unit.data()),
                      static_cast<std::streamsize>(unit.size()));
    }
    SandboxRoot root;
};

TEST_F(RecordRemux, AnElementaryStreamBesideAacBecomesAnMp4ThatFfprobeReads) {
    write_input();
    const std::string path = root.path() + "/remux.mp4";
    testing::internal::CaptureStdout();
    record_mp4_remux* remux = recordmp4_init(path.c_str(), 48000, 2);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(remux, nullptr) << printed;
    const std::vector<Unit> aac = make_aac_frames(1000, 30);
    int pictures = 0;
    for (int r = recordmp4_write_video(remux); r != 0; r = recordmp4_write_video(remux)) {
        ASSERT_EQ(r, 1);
        if (static_cast<size_t>(pictures) < aac.size()) {
            ASSERT_EQ(recordmp4_write_audio(remux, aac[pictures].data(),
                                            static_cast<int>(aac[pictures].size())),
                      1);
        }
        ++pictures;
    }
    EXPECT_EQ(pictures, 30);
    EXPECT_EQ(recordmp4_write_audio(remux, nullptr, 10), 0);
    recordmp4_close(remux);

    const ProbeResult probe = ffprobe(path);
    EXPECT_EQ(probe.video_codec, "h264");
    EXPECT_EQ(probe.width, 320);
    EXPECT_EQ(probe.height, 240);
    EXPECT_EQ(probe.audio_codec, "aac");
    EXPECT_EQ(probe.sample_rate, 48000);
    EXPECT_EQ(probe.channels, 2);
    EXPECT_EQ(run_capture("ffprobe -v error -select_streams v -count_packets -show_entries "
                          "stream=nb_read_packets -of csv=p=0 '" +
                          path + "'"),
              "30\n");
    // The AAC frames follow each other by their 1024 samples.
    EXPECT_EQ(run_capture("ffprobe -v error -select_streams a -show_entries packet=pts -of "
                          "csv=p=0 '" +
                          path + "' | head -3"),
              "0\n1024\n2048\n");
    std::string errors;
    EXPECT_TRUE(ffmpeg_decodes_cleanly(path, &errors)) << errors;
}

TEST_F(RecordRemux, AnOpenThatFailsSaysWhyAndLeavesNothingOpen) {
    const std::string path = root.path() + "/remux.mp4";
    struct Case {
        const char* name;
        const char* input;  // a sound file written below the root in place of the stream
        const char* unused;
        std::string out;
        const char* reason;
    } cases[] = {
        {"no input file", nullptr, nullptr, path, "Could not open input file './output.h264' -"},
        {"an input without a picture", "sound.wav", nullptr, path,
         "Failed to retrieve input stream information"},
        {"a sample rate AAC has no index for", nullptr, nullptr, path,
         "Failed to retrieve input stream information"},
        {"an output folder that is not there", nullptr, nullptr, root.path() + "/missing/remux.mp4",
         "Could not open output URL '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(host::output_path(kRecordRemuxInput).c_str());
        if (std::string(c.name) != "no input file" && !c.input) write_input();
        if (c.input) root.write(c.input, wav_of_silence());
        const std::string input = c.input ? std::string("./") + c.input : kRecordRemuxInput;
        const int rate =
            std::string(c.name).find("sample rate") != std::string::npos ? 44000 : 48000;
        testing::internal::CaptureStdout();
        record_mp4_remux* remux = recordmp4_init(c.out.c_str(), rate, 2, input.c_str());
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(remux, nullptr);
        recordmp4_close(remux);
        EXPECT_NE(printed.find(c.reason), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.out + " recordmp4_init faild\n"), std::string::npos) << printed;
    }
}

// The test thread on a test clock: 15 s, then a record writer on /tmp/record.mp4 below the device
// root for 20 s. Nothing was pushed, so no header and no file is left.
std::vector<uint32_t>* g_delays = nullptr;
bool g_open_while_recording = false;

TEST_F(RecordRemux, TheTestThreadRecordsFromFifteenToThirtyFiveSeconds) {
    std::vector<uint32_t> delays;
    g_delays = &delays;
    g_open_while_recording = false;
    set_test_delay([](uint32_t ms) {
        g_delays->push_back(ms);
        if (g_delays->size() == 2)
            g_open_while_recording = record_mp4_ffmpeg_us_since_open() >= 0 &&
                                     remux_file_exists(host::device_path("/tmp/record.mp4"));
    });
    testing::internal::CaptureStdout();
    std::thread test(record_test_thread);
    test.join();
    const std::string printed = testing::internal::GetCapturedStdout();
    set_test_delay(nullptr);
    ASSERT_GE(delays.size(), 2u);
    EXPECT_EQ(delays[0], 15000u);
    EXPECT_EQ(delays[1], 20000u);
    EXPECT_TRUE(g_open_while_recording);
    EXPECT_NE(printed.find("will record-->" + host::device_path("/tmp/record.mp4")),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("record_ctrl_stop_record 420"), std::string::npos) << printed;
    EXPECT_FALSE(remux_file_exists(host::device_path("/tmp/record.mp4")));
}

// Pushes with the caller's time stamps: the pictures and the sound are placed by them, not by when
// they arrived.
TEST_F(RecordRemux, PushesWithTheCallersTimeStamps) {
    const std::string path = root.path() + "/stamped.mp4";
    record_writer* ctrl = record_writer_start(path.c_str(), 320, 240, 25, 2, 48000);
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(record_mp4_ffmpeg_width(ctrl->writer), 320);
    EXPECT_EQ(record_mp4_ffmpeg_height(ctrl->writer), 240);
    EXPECT_EQ(record_mp4_ffmpeg_fps(ctrl->writer), 25);
    EXPECT_EQ(record_mp4_ffmpeg_sample_rate(ctrl->writer), 48000);
    EXPECT_EQ(record_mp4_ffmpeg_channels(ctrl->writer), 2);
    EXPECT_GE(record_mp4_ffmpeg_us_since_open(), 0);
    const std::vector<Unit> units = make_h264_units(320, 240, 25, 10, 10);
    const std::vector<Unit> aac = make_aac_frames(1000, 4);
    // 100 ms between pictures, although they arrive at once.
    for (size_t i = 0; i < units.size(); ++i)
        ASSERT_EQ(
            record_writer_push_video_at(ctrl, units[i].data(), static_cast<int>(units[i].size()),
                                        5000 + 100 * static_cast<int64_t>(i)),
            1);
    ASSERT_TRUE(wait_until([ctrl] { return record_writer_video_queued(ctrl) == 0; }));
    // Sound from 500 ms after the first picture; the third frame a second after the first, as
    // after a dropped stretch: it keeps its place, the stretch stays a gap.
    const int64_t sound_ms[] = {5500, 5521, 6500, 6521};
    for (size_t i = 0; i < aac.size(); ++i)
        ASSERT_EQ(record_writer_push_audio_at(ctrl, aac[i].data(), static_cast<int>(aac[i].size()),
                                              sound_ms[i]),
                  1);
    record_writer_stop_record(ctrl);
    EXPECT_EQ(run_capture("ffprobe -v error -select_streams v -show_entries packet=pts_time -of "
                          "csv=p=0 '" +
                          path + "' | head -3"),
              "0.000000\n0.100000\n0.200000\n");
    std::istringstream audio(run_capture(
        "ffprobe -v error -select_streams a -show_entries packet=pts -of csv=p=0 '" + path + "'"));
    std::vector<int64_t> pts;
    for (int64_t v; audio >> v;)
        pts.push_back(v);
    ASSERT_EQ(pts.size(), 4u);
    // The file's sound starts at 0 (its first frame takes up the lead); every later frame sits at
    // its own time from the first picture: 521 ms, then 1000 ms after that.
    EXPECT_EQ(pts[1], 521 * 48);
    EXPECT_EQ(pts[3] - pts[1], 1000 * 48);
    EXPECT_EQ(pts[2] - pts[1], 979 * 48);
}

TEST(RecordHelpers, SmallQueries) {
    EXPECT_EQ(record_mp4_ffmpeg_width(nullptr), 0);
    EXPECT_EQ(record_mp4_ffmpeg_channels(nullptr), 0);
    EXPECT_EQ(record_text_first_byte("PGM"), 'P');
    EXPECT_EQ(record_text_first_byte(""), 0);
    EXPECT_EQ(record_text_first_byte(nullptr), 0);
    const uint64_t before = now_ms();
    const uint64_t now = record_mp4_ffmpeg_now_ms();
    EXPECT_GE(now, before);
    EXPECT_LE(now, now_ms());
    const uint8_t flag = record_writer_flv_mode();
    record_writer_set_flv_mode(1);
    EXPECT_EQ(record_writer_flv_mode(), 1);
    record_writer_set_flv_mode(flag);
}

}  // namespace
