// The MP4 writer, the record writer's thread and the record channel.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

extern "C" {
#include <libavutil/error.h>
}

#include "mediacore/outputs/h264/h264_units.h"
#include "mediacore/outputs/record/record_channel.h"
#include "mediacore/outputs/record/record_mp4_ffmpeg.h"
#include "mediacore/outputs/record/record_writer.h"
#include "mediacore/runtime/logger.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/sandbox.h"
#include "platform/testing/thread_names.h"

namespace {

using namespace testing_support;

class RecordWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        record_mp4_set_close_wait_ms(10);
        units = make_h264_units(320, 240, 25, 50, 25);
        aac = make_aac_frames(1000, 10);
        ASSERT_EQ(units.size(), 50u);
    }
    TempDir dir;
    std::vector<Unit> units;
    std::vector<Unit> aac;
};

TEST_F(RecordWriterTest, HeaderFromFirstKeyUnitAndTimeStamps) {
    const std::string path = dir.path() + "/a.mp4";
    record_mp4_ffmpeg* w = record_mp4_ffmpeg_init(path.c_str(), 25, 320, 240, 48000, 2);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(record_mp4_ffmpeg_write_video(w, nullptr, 10, 0), 0);
    EXPECT_EQ(record_mp4_ffmpeg_write_video(w, units[0].data(), -1, 0), 0);
    // Not a key unit before the header: refused, and audio too.
    EXPECT_EQ(record_mp4_ffmpeg_write_video(w, units[1].data(), int(units[1].size()), 0), -1);
    EXPECT_EQ(record_mp4_ffmpeg_write_audio(w, aac[0].data(), int(aac[0].size()), 0), -1);
    EXPECT_EQ(w->header_state, 0);
    ASSERT_EQ(record_mp4_ffmpeg_write_video(w, units[0].data(), int(units[0].size()), 1000), 1);
    EXPECT_EQ(w->header_state, 2);
    for (size_t i = 1; i < units.size(); ++i)
        ASSERT_EQ(record_mp4_ffmpeg_write_video(w, units[i].data(), int(units[i].size()),
                                                1000 + 40 * int64_t(i)),
                  1);
    for (size_t i = 0; i < aac.size(); ++i)
        ASSERT_EQ(record_mp4_ffmpeg_write_audio(w, aac[i].data(), int(aac[i].size()),
                                                2000 + 21 * int64_t(i)),
                  1);
    record_mp4_ffmpeg_wirte_trailer(w);
    const std::string pts = run_capture(
        "ffprobe -v error -select_streams v -show_entries packet=pts,flags -of csv=p=0 '" + path +
        "' | head -3");
    EXPECT_EQ(pts, "0,K_\n3600,__\n7200,__\n");
    const ProbeResult probe = ffprobe(path);
    EXPECT_EQ(probe.video_codec, "h264");
    EXPECT_EQ(probe.audio_codec, "aac");
    EXPECT_EQ(probe.sample_rate, 48000);
    EXPECT_EQ(probe.channels, 2);
    std::string errors;
    EXPECT_TRUE(ffmpeg_decodes_cleanly(path, &errors)) << errors;
}

// A file that is never closed (the engine killed, the power cut) holds everything but its last
// fragment: ffprobe and ffmpeg read its copy taken mid-recording. Key units 6 s apart still give
// a fragment every 2 s. Closed normally, the file is whole and seeks.
TEST_F(RecordWriterTest, AFileCutShortStaysPlayableAndAClosedOneSeeks) {
    const int kFps = 25, kSeconds = 10;
    const auto video = make_h264_units(320, 240, kFps, kFps * kSeconds, kFps * 6);
    const auto audio = make_aac_frames(1000, kSeconds * 48000 / 1024);
    const std::string path = dir.path() + "/cut.mp4";
    record_mp4_ffmpeg* w = record_mp4_ffmpeg_init(path.c_str(), kFps, 320, 240, 48000, 2);
    ASSERT_NE(w, nullptr);
    size_t v = 0, a = 0;
    while (v < video.size() || a < audio.size()) {
        const int64_t vt = v < video.size() ? int64_t(v) * 1000 / kFps : INT64_MAX;
        const int64_t at = a < audio.size() ? int64_t(a) * 1024 * 1000 / 48000 : INT64_MAX;
        if (vt <= at) {
            ASSERT_EQ(record_mp4_ffmpeg_write_video(w, video[v].data(), int(video[v].size()), vt),
                      1);
            ++v;
        } else {
            ASSERT_EQ(record_mp4_ffmpeg_write_audio(w, audio[a].data(), int(audio[a].size()), at),
                      1);
            ++a;
        }
    }
    const std::string copy = dir.path() + "/killed.mp4";
    std::filesystem::copy_file(path, copy);
    const ProbeResult cut = ffprobe(copy);
    EXPECT_EQ(cut.video_codec, "h264");
    EXPECT_EQ(cut.audio_codec, "aac");
    EXPECT_GE(cut.duration, kSeconds - 3);
    std::string errors;
    EXPECT_TRUE(ffmpeg_decodes_cleanly(copy, &errors)) << errors;

    record_mp4_ffmpeg_wirte_trailer(w);
    EXPECT_NEAR(ffprobe(path).duration, kSeconds, 0.5);
    EXPECT_TRUE(ffmpeg_decodes_cleanly(path, &errors)) << errors;
    const std::string seek_errors =
        run_capture("ffmpeg -nostdin -v error -ss 7 -i '" + path + "' -f null - 2>&1");
    EXPECT_EQ(seek_errors, "");
    // The moov comes first, so a reader needs nothing from the file's end.
    const auto bytes = read_file(path);
    ASSERT_GT(bytes.size(), 40u);
    const uint32_t ftyp =
        (uint32_t(bytes[0]) << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
    EXPECT_EQ(std::string(bytes.begin() + ftyp + 4, bytes.begin() + ftyp + 8), "moov");
}

// A key unit without its parameter sets cannot start the file; the next one that has them does.
TEST_F(RecordWriterTest, HeaderWaitsForAKeyUnitWithSpsAndPps) {
    Unit idr_only;
    for (const NalSpan& nal : h264_split_nal_units(units[0].data(), units[0].size())) {
        if ((units[0][nal.header] & 0x1F) != 5) continue;
        idr_only.insert(idr_only.end(), {0, 0, 0, 1});
        idr_only.insert(idr_only.end(), units[0].begin() + long(nal.header),
                        units[0].begin() + long(nal.end));
    }
    ASSERT_FALSE(idr_only.empty());
    const std::string path = dir.path() + "/sets.mp4";
    record_mp4_ffmpeg* w = record_mp4_ffmpeg_init(path.c_str(), 25, 320, 240, 48000, 2);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(record_mp4_ffmpeg_write_video(w, idr_only.data(), int(idr_only.size()), 0), -1);
    EXPECT_EQ(w->header_state, 0);
    EXPECT_EQ(record_mp4_ffmpeg_write_video(w, units[0].data(), int(units[0].size()), 40), 1);
    EXPECT_EQ(w->header_state, 2);
    record_mp4_ffmpeg_wirte_trailer(w);
    EXPECT_EQ(ffprobe(path).video_codec, "h264");
}

TEST_F(RecordWriterTest, CloseWithoutHeaderLeavesNoFile) {
    const std::string path = dir.path() + "/empty.mp4";
    record_mp4_ffmpeg* w = record_mp4_ffmpeg_init(path.c_str(), 25, 320, 240, 48000, 2);
    ASSERT_NE(w, nullptr);
    record_mp4_ffmpeg_wirte_trailer(w);
    struct stat st {};
    EXPECT_NE(stat(path.c_str(), &st), 0) << "a file without a header stays behind";
    EXPECT_EQ(
        record_mp4_ffmpeg_init((dir.path() + "/no/such/dir/x.mp4").c_str(), 25, 320, 240, 48000, 2),
        nullptr);
    EXPECT_EQ(record_mp4_ffmpeg_init(nullptr, 25, 320, 240, 48000, 2), nullptr);
}

// Writes that the muxer reports as failed count as errors (a full disk keeps failing).
TEST_F(RecordWriterTest, FailedMuxerWritesAreCounted) {
    record_writer* full = record_writer_start("/dev/full", 320, 240, 25, 2, 48000);
    ASSERT_NE(full, nullptr);
    for (const Unit& u : units)
        record_writer_push_video(full, u.data(), int(u.size()));
    EXPECT_TRUE(wait_until([&] { return record_writer_error_count(full) > 20; }));
    // The write error itself is kept for the recorder to report.
    EXPECT_EQ(record_writer_io_error(full), AVERROR(ENOSPC));
    record_writer_stop_record(full);

    // The same units into a real file leave no error behind.
    const std::string path = dir.path() + "/ok.mp4";
    record_writer* ok = record_writer_start(path.c_str(), 320, 240, 25, 2, 48000);
    ASSERT_NE(ok, nullptr);
    for (const Unit& u : units)
        record_writer_push_video(ok, u.data(), int(u.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(record_writer_error_count(ok), 0);
    EXPECT_EQ(record_writer_io_error(ok), 0);
    record_writer_stop_record(ok);
    EXPECT_EQ(record_writer_push_video(nullptr, units[0].data(), 4), 0);
    EXPECT_EQ(record_writer_error_count(nullptr), 0);
}

// A burst pushed faster than the writer writes lands whole, from a thread of its own name that
// ends with the stop; sound pushed after the last picture is taken without a picture to carry it.
TEST_F(RecordWriterTest, ABurstIsWrittenWholeAndSoundAloneStillGoes) {
    const std::string path = dir.path() + "/burst.mp4";
    record_writer* c = record_writer_start(path.c_str(), 320, 240, 25, 2, 48000);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(wait_until([] { return threads_named("rec-writer") == 1; }));
    const auto pushed = std::chrono::steady_clock::now();
    for (const Unit& u : units)
        record_writer_push_video(c, u.data(), int(u.size()));
    EXPECT_TRUE(wait_until([&] { return record_writer_video_queued(c) == 0; }));
    // Sound stamped in the first picture's millisecond would lie before it (and is left out).
    ASSERT_TRUE(wait_until(
        [&] { return std::chrono::steady_clock::now() - pushed > std::chrono::milliseconds(5); }));
    for (const Unit& f : aac)
        record_writer_push_audio(c, f.data(), int(f.size()));
    EXPECT_TRUE(wait_until([&] { return safe_list_count(&c->audio_list) == 0; }));
    record_writer_stop_record(c);
    EXPECT_EQ(threads_named("rec-writer"), 0);
    const auto packets = [&](const char* stream) {
        return run_capture(std::string("ffprobe -v error -select_streams ") + stream +
                           " -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '" +
                           path + "'");
    };
    EXPECT_EQ(packets("v"), "50\n");
    EXPECT_EQ(packets("a"), "10\n");
}

// An encoder that falls behind gets fewer pictures than the logic offers; each unit carries the
// time its picture was taken. The file keeps the gaps: its length is the time the pictures span
// (plus the last one's period), not their count at the channel's rate. The times are the
// picture clock's, not the machine's, so the test holds however busy the machine is.
TEST_F(RecordWriterTest, PicturesMissingFromTheClockLeaveTheirTimeInTheFile) {
    constexpr int kFps = 30;
    constexpr int64_t kPeriod = kUnitClockHz / kFps;
    struct Case {
        const char* name;
        std::vector<int64_t> slots;  // picture-clock slots of the pictures the encoder got
    };
    std::vector<Case> cases(3);
    cases[0].name = "every picture";
    for (int64_t slot = 0; slot < 10 * kFps; ++slot)
        cases[0].slots.push_back(slot);
    cases[1].name = "one picture in three";
    for (int64_t slot = 0; slot < 10 * kFps; slot += 3)
        cases[1].slots.push_back(slot);
    cases[2].name = "a stall of 1.5 s between full-rate stretches";
    for (int64_t slot = 0; slot < 10 * kFps; ++slot)
        if (slot < 3 * kFps || slot >= 3 * kFps + kFps * 3 / 2) cases[2].slots.push_back(slot);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto video = make_h264_units(320, 240, kFps, static_cast<int>(c.slots.size()), kFps);
        ASSERT_EQ(video.size(), c.slots.size());
        const std::string path = dir.path() + "/gaps.mp4";
        std::filesystem::remove(path);
        record_writer* w = record_writer_start(path.c_str(), 320, 240, kFps, 2, 48000);
        ASSERT_NE(w, nullptr);
        UnitClock clock;
        clock.rate_num = kFps;
        for (size_t i = 0; i < video.size(); ++i) {
            clock.picture = i;
            clock.time = 5 * kUnitClockHz + c.slots[i] * kPeriod;
            record_writer_push_video(w, video[i].data(), int(video[i].size()), &clock);
        }
        EXPECT_TRUE(wait_until([&] { return record_writer_video_queued(w) == 0; }));
        record_writer_stop_record(w);
        // The last picture lasts as long as the gap before it.
        const size_t n = c.slots.size();
        const double spanned = double(c.slots[n - 1] - c.slots[0]) / kFps;
        const double last = double(c.slots[n - 1] - c.slots[n - 2]) / kFps;
        const double probed = ffprobe(path).duration;
        EXPECT_GE(probed, spanned - 0.02) << n << " pictures";
        EXPECT_LE(probed, spanned + last + 0.02) << n << " pictures";
    }
}

TEST_F(RecordWriterTest, UnitsBeforeTheFirstKeyCountAsErrors) {
    const std::string path = dir.path() + "/b.mp4";
    record_writer* c = record_writer_start(path.c_str(), 320, 240, 25, 2, 48000);
    ASSERT_NE(c, nullptr);
    for (int i = 1; i <= 5; ++i)
        record_writer_push_video(c, units[i].data(), int(units[i].size()));
    EXPECT_TRUE(wait_until([&] { return record_writer_error_count(c) == 5; }));
    record_writer_push_video(c, units[25].data(), int(units[25].size()));
    EXPECT_TRUE(wait_until([&] { return record_writer_error_count(c) == 0; }));
    record_writer_stop_record(c);
}

// A stop right after the pushes, before the writer thread took them: every picture pushed is in
// the file, and the stop says whether the file holds one (a file without is not kept).
TEST_F(RecordWriterTest, EveryPicturePushedBeforeAStopIsInItsFile) {
    struct Case {
        const char* name;
        bool flv;
        size_t first, count;  // the units pushed
        int pictures;         // video packets in the file; -1: no file is kept
    };
    const Case cases[] = {
        {"a burst, MP4", false, 0, 50, 50},         {"a lone key picture, MP4", false, 0, 1, 1},
        {"no key picture, MP4", false, 1, 10, -1},  {"a burst, FLV", true, 0, 50, 50},
        {"a lone key picture, FLV", true, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A few rounds: the thread must not pass by having taken them in time by luck.
        for (int round = 0; round < 3; ++round) {
            const std::string path = dir.path() + "/stop" + (c.flv ? ".flv" : ".mp4");
            record_writer_set_flv_mode(c.flv ? 1 : 0);
            record_writer* w = record_writer_start(path.c_str(), 320, 240, 25, 2, 48000);
            record_writer_set_flv_mode(0);
            ASSERT_NE(w, nullptr);
            for (size_t i = c.first; i < c.first + c.count; ++i)
                record_writer_push_video(w, units[i].data(), int(units[i].size()));
            EXPECT_EQ(record_writer_stop_record(w), c.pictures >= 0);
            struct stat st {};
            if (c.pictures < 0) {
                EXPECT_NE(stat(path.c_str(), &st), 0);
                continue;
            }
            const std::string packets = run_capture(
                "ffprobe -v error -select_streams v -count_packets -show_entries "
                "stream=nb_read_packets -of csv=p=0 '" +
                path + "'");
            ASSERT_EQ(packets, std::to_string(c.pictures) + "\n") << "round " << round;
            std::remove(path.c_str());
        }
    }
}

// The same through a record channel: a stop right after its first key picture keeps the file and
// says so; one before any says nothing was kept.
TEST_F(RecordWriterTest, AChannelStopSaysWhatItsFileKept) {
    for (int round = 0; round < 10; ++round) {
        for (const bool keyed : {true, false}) {
            SCOPED_TRACE(keyed ? "a key picture" : "none");
            record_channel rec;
            ASSERT_EQ(rec.start(0, 320, 240, 25, dir.path()), RecordStart::Started);
            const std::string path = rec.file_path();
            const size_t first = keyed ? 0 : 1;
            for (size_t i = first; i < first + 3; ++i)
                rec.push_video(units[i].data(), int(units[i].size()));
            rec.stop();
            EXPECT_EQ(rec.ended_without_pictures(), !keyed);
            struct stat st {};
            EXPECT_EQ(stat(path.c_str(), &st) == 0, keyed) << "round " << round;
            std::remove(path.c_str());
        }
    }
}

// A stop ends both tracks where it was asked: pictures taken before it that the encoder gives only
// afterwards still go in, sound that comes after it is left out. The stop waits for the first
// picture taken after it; it does not wait for an encoder that gives none, nor for a file that
// has no picture yet. The times are the picture clock's, so the test holds on a busy machine.
TEST_F(RecordWriterTest, AStopEndsPictureAndSoundWhereItWasAsked) {
    struct Case {
        const char* name;
        int before;    // pictures pushed (and sound frames) before the stop
        int late;      // pictures taken before the stop, pushed after it
        bool after;    // then a picture taken after the stop
        bool reached;  // what the wait answers
        int pictures;  // video packets in the file; -1: no file is kept
    };
    const Case cases[] = {
        {"late pictures, then one after the stop", 10, 5, true, true, 15},
        {"no late picture, one after the stop", 10, 0, true, true, 10},
        {"an encoder that stopped giving pictures", 10, 3, false, false, 13},
        {"no picture before the stop", 0, 0, false, false, -1},
    };
    constexpr int64_t kMs = kUnitClockHz / 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record_channel rec;
        ASSERT_EQ(rec.start(0, 320, 240, 25, dir.path()), RecordStart::Started);
        const std::string path = rec.file_path();
        // The stop's moment lies a little in the past, so every time below is one the clock
        // has passed.
        const int64_t end = unit_clock_now() - 200 * kMs;
        UnitClock clock;
        clock.rate_num = 25;
        size_t next = 0;
        const auto push_taken = [&](int64_t taken) {
            clock.picture = next;
            clock.time = taken;
            rec.push_video(units[next].data(), int(units[next].size()), &clock);
            ++next;
        };
        for (int i = 0; i < c.before; ++i)
            push_taken(end - 2000 * kMs + i * 40 * kMs);
        // Sound stamped in the first picture's millisecond would lie before it (and is left out).
        const auto pushed = std::chrono::steady_clock::now();
        ASSERT_TRUE(wait_until([&] {
            return std::chrono::steady_clock::now() - pushed > std::chrono::milliseconds(5);
        }));
        for (int i = 0; i < c.before; ++i)
            rec.push_audio(aac[i % aac.size()].data(), int(aac[i % aac.size()].size()));
        rec.end_at(end);
        for (int i = 0; i < c.late; ++i)
            push_taken(end - (c.late - i) * 20 * kMs);
        for (const Unit& f : aac)
            rec.push_audio(f.data(), int(f.size()));
        if (c.after) push_taken(end + 1);
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(rec.wait_ended(asked + std::chrono::seconds(60)), c.reached);
        // An encoder that gives nothing more is not waited for to the deadline.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(30));
        rec.stop();
        struct stat st {};
        if (c.pictures < 0) {
            EXPECT_NE(stat(path.c_str(), &st), 0);
            continue;
        }
        const auto packets = [&](const char* stream) {
            return run_capture(
                std::string("ffprobe -v error -select_streams ") + stream +
                " -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '" + path + "'");
        };
        EXPECT_EQ(packets("v"), std::to_string(c.pictures) + "\n");
        // Only the sound from before the stop.
        EXPECT_EQ(packets("a"), std::to_string(c.before) + "\n");
        std::remove(path.c_str());
    }
}

TEST(RecordChannelNamesTest, FileNamesAndChannelNames) {
    struct tm t {};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 3;
    t.tm_sec = 7;
    EXPECT_EQ(record_channel::file_name("F", record_channel::channel_name_of(4), t),
              "F/VID_IN4_20260305_140307.mp4");
    const struct {
        int chn;
        const char* name;
    } names[] = {{0, "PGM"}, {1, "IN1"}, {6, "IN6"}, {7, "UNKNOW"}, {9, "UNKNOW"}, {-1, "UNKNOW"}};
    for (const auto& n : names)
        EXPECT_EQ(record_channel::channel_name_of(n.chn), n.name) << n.chn;
}

TEST_F(RecordWriterTest, StartCodesAndFolders) {
    record_channel rec;
    EXPECT_EQ(rec.start(0, 320, 240, 25, ""), RecordStart::NoFolder);
    EXPECT_FALSE(rec.recording());
    // A folder below a plain file can be neither created nor written.
    dir.write("plain", "x");
    EXPECT_EQ(rec.start(0, 320, 240, 25, dir.path() + "/plain/record"),
              RecordStart::FolderNotWritable);
    // Missing folders are created, parents included.
    const std::string folder = dir.path() + "/disk/pemo-dax/record";
    ASSERT_EQ(rec.start(3, 320, 240, 25, folder), RecordStart::Started);
    EXPECT_TRUE(rec.recording());
    const std::string first = rec.file_path();
    EXPECT_EQ(first.rfind(folder + "/VID_IN3_", 0), 0u) << first;
    EXPECT_EQ(rec.start(3, 320, 240, 25, folder), RecordStart::Started);
    EXPECT_EQ(rec.file_path(), first);
    rec.stop();
    EXPECT_FALSE(rec.recording());
}

TEST_F(RecordWriterTest, VideoWaitsForAUnitBeginningWithSpsOrSei) {
    record_channel rec;
    ASSERT_EQ(rec.start(0, 320, 240, 25, dir.path()), RecordStart::Started);
    const std::string path = rec.file_path();
    for (int i = 1; i < 25; ++i)
        rec.push_video(units[i].data(), int(units[i].size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);  // nothing reached the writer, so no header either
    for (int i = 25; i < 50; ++i)
        rec.push_video(units[i].data(), int(units[i].size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    rec.stop();
    const std::string pts =
        run_capture("ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 '" +
                    path + "' | head -1");
    EXPECT_EQ(pts, "K_\n");
}

// libx264's key units that begin with its SEI (SEI, SPS, PPS, SEI, IDR) start the file and every
// frame reaches it.
TEST_F(RecordWriterTest, SeiFirstKeyUnitsRecordEveryFrame) {
    const std::vector<Unit> sei_first = make_h264_units_sei_first(320, 240, 25, 50, 25);
    ASSERT_EQ(sei_first.size(), 50u);
    ASSERT_EQ(first_nal_type(sei_first[0]), 6);
    ASSERT_EQ(first_nal_type(sei_first[25]), 6);
    record_channel rec;
    ASSERT_EQ(rec.start(0, 320, 240, 25, dir.path()), RecordStart::Started);
    const std::string path = rec.file_path();
    for (const Unit& u : sei_first)
        rec.push_video(u.data(), int(u.size()));
    EXPECT_TRUE(wait_until([&] { return rec.video_queued() == 0; }));
    rec.stop();
    const std::string probe_packets =
        "ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 '" + path + "'";
    const std::string flags = run_capture(probe_packets);
    EXPECT_EQ(std::count(flags.begin(), flags.end(), '\n'), 50) << flags;
    EXPECT_EQ(std::count(flags.begin(), flags.end(), 'K'), 2) << flags;
    EXPECT_EQ(flags.substr(0, 3), "K_\n");
    const std::string frames = run_capture(
        "ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames "
        "-of csv=p=0 '" +
        path + "'");
    EXPECT_EQ(frames, "50\n");
    std::string errors;
    EXPECT_TRUE(ffmpeg_decodes_cleanly(path, &errors)) << errors;
}

// A recording that never saw a key unit leaves no empty file behind.
TEST_F(RecordWriterTest, RecordingWithoutPicturesLeavesNoFile) {
    record_channel rec;
    ASSERT_EQ(rec.start(0, 320, 240, 25, dir.path()), RecordStart::Started);
    const std::string path = rec.file_path();
    for (int i = 1; i < 10; ++i)
        rec.push_video(units[i].data(), int(units[i].size()));
    rec.stop();
    struct stat st {};
    EXPECT_NE(stat(path.c_str(), &st), 0);
}

// The check rolls over at the threshold (not one byte below it), at the next key unit.
TEST_F(RecordWriterTest, RolloverAtThresholdSplitsAtAKeyUnit) {
    const std::string log = dir.path() + "/rollover.log";
    const std::string log_before = logger_instance().path();
    logger_instance().set_path(log);
    record_channel rec;
    ASSERT_EQ(rec.start(0, 320, 240, 25, dir.path()), RecordStart::Started);
    const std::string first = rec.file_path();
    for (int i = 0; i < 25; ++i) {  // at the stream's own pace: time stamps come from the pushes
        rec.push_video(units[i].data(), int(units[i].size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    ASSERT_TRUE(wait_until([&] { return rec.video_queued() == 0; }));
    struct stat st {};
    ASSERT_EQ(stat(first.c_str(), &st), 0);
    ASSERT_GT(st.st_size, 0);
    record_channel::set_rollover_size(static_cast<uint64_t>(st.st_size) + 1);
    rec.check();
    EXPECT_EQ(rec.file_path(), first);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // a new second, a new name
    record_channel::set_rollover_size(static_cast<uint64_t>(st.st_size));
    std::thread monitor([&] { rec.check(); });
    // The check waits for the next key unit before the pushes go on.
    EXPECT_TRUE(wait_until([&] {
        const std::vector<uint8_t> text = read_file(log);
        return std::string(text.begin(), text.end()).find("wait i frame chn_name:") !=
               std::string::npos;
    }));
    for (int i = 25; i < 50; ++i) {  // unit 25 is the next key unit
        rec.push_video(units[i].data(), int(units[i].size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    monitor.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string second = rec.file_path();
    EXPECT_NE(second, first);
    rec.stop();
    record_channel::set_rollover_size(record_channel::kRolloverSize);
    logger_instance().set_path(log_before);
    for (const std::string& file : {first, second}) {
        SCOPED_TRACE(file);
        const std::string flags = run_capture(
            "ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 '" + file +
            "'");
        EXPECT_EQ(flags.substr(0, 3), "K_\n");
        EXPECT_EQ(std::count(flags.begin(), flags.end(), '\n'), 25);
        std::string errors;
        EXPECT_TRUE(ffmpeg_decodes_cleanly(file, &errors)) << errors;
    }
}

}  // namespace

namespace {

// A rollover whose new file cannot be opened ends the channel's recording and leaves no pointer
// to the closed writer behind (pushes afterwards must not reach it).
TEST_F(RecordWriterTest, RolloverWithUnopenableFileStopsCleanly) {
    record_channel rec;
    ASSERT_EQ(rec.start(0, 320, 240, 25, dir.path()), RecordStart::Started);
    for (int i = 0; i < 10; ++i)
        rec.push_video(units[i].data(), int(units[i].size()));
    // Folders in the place of the next files' names make their opening fail.
    const time_t now = time(nullptr);
    for (int s = 1; s <= 8; ++s) {
        const time_t later = now + s;
        struct tm local {};
        localtime_r(&later, &local);
        mkdir(record_channel::file_name(dir.path(), "PGM", local).c_str(), 0755);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    record_channel::set_rollover_size(1);
    std::thread monitor([&] { rec.check(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    rec.push_video(units[25].data(), int(units[25].size()));  // the key unit the rollover waits for
    monitor.join();
    record_channel::set_rollover_size(record_channel::kRolloverSize);
    EXPECT_FALSE(rec.recording());
    for (int i = 26; i < 50; ++i)
        rec.push_video(units[i].data(), int(units[i].size()));
    rec.push_audio(aac[0].data(), int(aac[0].size()));
    EXPECT_EQ(rec.stop(), 0);
}

}  // namespace
