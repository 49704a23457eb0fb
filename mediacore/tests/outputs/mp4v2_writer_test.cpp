// MP4 writer on the mp4v2 interface: the calls it makes for each kind of unit (read from the
// stand-in's call log), the files it writes read back by ffprobe and ffmpeg, and the small test
// program on libx264 output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "mediacore/outputs/record/mp4v2_test_program.h"
#include "mediacore/outputs/record/record_mp4_mp4v2.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/command_runner.h"
#include "platform/testing/sandbox.h"

namespace {
using namespace testing_support;
using Bytes = std::vector<uint8_t>;

// The low five bits of 0x67 are 7, a sequence parameter set. The three bytes after it, 0x64 0x00
// 0x1F, are profile 100, compatibility 0 and level 31, which the tests below expect among the
// arguments of MP4AddH264VideoTrack.
const Bytes kMp4Sps = {0x67, 0x64, 0x00, 0x1F, 0xAC, 0xD9, 0x40};
const Bytes kMp4Pps = {0x68, 0xEB, 0xE3, 0xCB};
const Bytes kMp4Idr = {0x65, 0x88, 0x84, 0x00, 0x33, 0x21};
const Bytes kMp4Idr2 = {0x65, 0x00, 0xAA, 0x10};
const Bytes kMp4Slice = {0x41, 0x9A, 0x02, 0x11, 0x05};

Bytes mp4_annexb(std::initializer_list<Bytes> nals) {
    Bytes out;
    for (const Bytes& n : nals) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), n.begin(), n.end());
    }
    return out;
}

// Builds the sample bytes expected in the file: a four-byte big-endian length in front of each
// NAL. Just the lowest length byte is filled, so a NAL here must stay below 256 bytes. The 6 bytes
// of kMp4Idr give a 10-byte sample.
Bytes mp4_avcc(std::initializer_list<Bytes> nals) {
    Bytes out;
    for (const Bytes& n : nals) {
        out.insert(out.end(), {0, 0, 0, static_cast<uint8_t>(n.size())});
        out.insert(out.end(), n.begin(), n.end());
    }
    return out;
}

// The calls after the writer's set-up, as "name args..." lines, with the byte argument.
struct Call {
    std::string line;
    Bytes bytes;
    bool operator==(const Call& o) const { return line == o.line && bytes == o.bytes; }
};
std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << c.line << " [" << c.bytes.size() << " bytes]";
}

// The argument is an index into the call log. The text argument of a call is not copied, so a test
// that cares about it must read mp4v2_calls() itself.
std::vector<Call> calls_since(size_t from) {
    std::vector<Call> out;
    const auto all = mp4v2_calls();
    for (size_t i = from; i < all.size(); ++i) {
        std::string line = all[i].name;
        for (int64_t a : all[i].args)
            line += " " + std::to_string(a);
        out.push_back(Call{line, all[i].bytes});
    }
    return out;
}

struct WriterFixture : ::testing::Test {
    void SetUp() override {
        // The log outlives a single test, so the calls of an earlier one must go before this
        // writer makes its own.
        mp4v2_clear_calls();
        w = record_mp4_mp4v2_init((root.path() + "/t.mp4").c_str(), 30, 640, 360, 48000, 2, 0, 0);
        ASSERT_NE(w, nullptr);
        setup_calls = mp4v2_calls().size();
    }
    void TearDown() override { record_mp4_mp4v2_close(w); }
    int video(const Bytes& unit, int64_t t, int reset = 0) {
        return record_mp4_mp4v2_write_video(w, unit.data(), static_cast<int>(unit.size()), t,
                                            reset);
    }
    SandboxRoot root;
    record_mp4_mp4v2* w = nullptr;
    size_t setup_calls = 0;
};
}  // namespace

TEST_F(WriterFixture, SetUpCallsOfTheAudioTrack) {
    // There is no video track yet, because its parameters come from the SPS. 0x11 0x90 is the AAC
    // configuration: object type 2 (LC) in five bits, frequency index 3 (48000 Hz) in four, and 2
    // channels in four.
    const std::vector<Call> expected = {
        {"MP4Create 1 90000", {}},
        {"MP4SetTimeScale 90000", {}},
        {"MP4AddAudioTrack 48000 1024 64", {}},
        {"MP4SetAudioProfileLevel 2", {}},
        {"MP4SetTrackESConfiguration 1", {0x11, 0x90}},
        {"MP4SetTrackIntegerProperty 1 2", {}},
        {"MP4SetTrackIntegerProperty 1 150000", {}},
    };
    EXPECT_EQ(calls_since(0), expected);
    // calls_since leaves the text out, so the property name of the sixth call is compared on its
    // own.
    EXPECT_EQ(mp4v2_calls()[5].text, "mdia.minf.stbl.stsd.*[0].channels");
}

TEST_F(WriterFixture, OneUnitWithSpsPpsAndIdr) {
    EXPECT_EQ(video(mp4_annexb({kMp4Sps, kMp4Pps, kMp4Idr}), 1000, 1), 1);
    const Bytes sample = mp4_avcc({kMp4Idr});
    // The parameter sets go to the track and just the IDR to the sample. The frame duration is
    // 90000 / 30 = 3000 ticks, and the final 3 is the length-field size minus one, matching the
    // four-byte prefixes. The first sample has duration 0, since no earlier picture gives a time
    // difference, and sync flag 1.
    const std::vector<Call> expected = {
        {"MP4AddH264VideoTrack 90000 3000 640 360 100 0 31 3", {}},
        {"MP4SetVideoProfileLevel 127", {}},
        {"MP4AddH264SequenceParameterSet 2", kMp4Sps},
        {"MP4AddH264PictureParameterSet 2", kMp4Pps},
        {"MP4WriteSample 2 " + std::to_string(sample.size()) + " 0 0 1", sample},
    };
    EXPECT_EQ(calls_since(setup_calls), expected);
    EXPECT_EQ(w->ps_state, 2);
}

TEST_F(WriterFixture, QueriesAnswerWhatTheWriterWasOpenedWithAndHasWritten) {
    EXPECT_EQ(std::string(record_mp4_mp4v2_path(w)), root.path() + "/t.mp4");
    EXPECT_EQ((std::vector<int>{record_mp4_mp4v2_fps(w), record_mp4_mp4v2_width(w),
                                record_mp4_mp4v2_height(w), record_mp4_mp4v2_sample_rate(w),
                                record_mp4_mp4v2_channels(w)}),
              (std::vector<int>{30, 640, 360, 48000, 2}));
    EXPECT_TRUE(record_mp4_mp4v2_is_open(w));
    EXPECT_EQ(record_mp4_mp4v2_byte_count(w), 0u);
    EXPECT_EQ(video(mp4_annexb({kMp4Sps, kMp4Pps, kMp4Idr}), 1000, 1), 1);
    EXPECT_EQ(video(mp4_annexb({kMp4Slice}), 1033), 1);
    // 10 + 9 = 19 bytes: the count takes in the length prefixes but neither the parameter sets nor
    // the container's own boxes.
    EXPECT_EQ(record_mp4_mp4v2_byte_count(w),
              mp4_avcc({kMp4Idr}).size() + mp4_avcc({kMp4Slice}).size());
    // A missing writer answers nothing rather than crashing.
    EXPECT_STREQ(record_mp4_mp4v2_path(nullptr), "");
    EXPECT_EQ(record_mp4_mp4v2_width(nullptr), 0);
    EXPECT_EQ(record_mp4_mp4v2_byte_count(nullptr), 0u);
    EXPECT_FALSE(record_mp4_mp4v2_is_open(nullptr));
}

TEST(Mp4v2WriterHelpers, NanosecondClockRunsWithTheMillisecondOne) {
    const int64_t ms_before = record_mp4_mp4v2_now_ms();
    const int64_t ns = record_mp4_mp4v2_now_ns();
    const int64_t ms_after = record_mp4_mp4v2_now_ms();
    // The nanosecond reading is taken between the two millisecond ones, so after truncation to
    // milliseconds it must lie within them, ends included. That needs both functions to count from
    // the same zero.
    EXPECT_GE(ns / 1000000, ms_before);
    EXPECT_LE(ns / 1000000, ms_after);
    EXPECT_GE(record_mp4_mp4v2_now_ns(), ns);
}

TEST(Mp4v2WriterHelpers, SectionSetterFillsTheRecord) {
    record_stream_section section;
    record_mp4_mp4v2_set_section(&section, 4096, 1500, 0x8);
    EXPECT_EQ((std::vector<uint32_t>{section.offset, section.length, section.flags}),
              (std::vector<uint32_t>{4096, 1500, 0x8}));
    record_mp4_mp4v2_set_section(nullptr, 1, 2, 3);  // nothing to set
}

TEST_F(WriterFixture, SeparateUnitsAndDurationsFromThePushTimes) {
    EXPECT_EQ(video(mp4_annexb({kMp4Sps}), 1000, 1), 1);
    EXPECT_EQ(video(mp4_annexb({kMp4Pps}), 1000), 1);
    EXPECT_EQ(video(mp4_annexb({kMp4Idr}), 1000), 1);
    EXPECT_EQ(video(mp4_annexb({kMp4Slice}), 1040), 1);
    // The set-up calls equal those for a single joined unit. The slice comes 40 ms after the IDR,
    // and 40 * 90 = 3600 ticks; the difference is written with the later sample, not the one
    // before it.
    const std::vector<Call> expected = {
        {"MP4AddH264VideoTrack 90000 3000 640 360 100 0 31 3", {}},
        {"MP4SetVideoProfileLevel 127", {}},
        {"MP4AddH264SequenceParameterSet 2", kMp4Sps},
        {"MP4AddH264PictureParameterSet 2", kMp4Pps},
        {"MP4WriteSample 2 10 0 0 1", mp4_avcc({kMp4Idr})},
        {"MP4WriteSample 2 9 3600 0 0", mp4_avcc({kMp4Slice})},
    };
    EXPECT_EQ(calls_since(setup_calls), expected);
}

TEST_F(WriterFixture, MultiNalSamplesHaveEveryUnitLengthPrefixed) {
    EXPECT_EQ(video(mp4_annexb({kMp4Sps, kMp4Pps, kMp4Idr, kMp4Idr2}), 1000, 1), 1);
    EXPECT_EQ(video(mp4_annexb({{0x06, 0x05, 0x01}, kMp4Slice, kMp4Slice}), 1033), 1);
    const auto calls = calls_since(setup_calls);
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[4].bytes, mp4_avcc({kMp4Idr, kMp4Idr2}));
    // An SEI-led unit is written from its first slice on.
    EXPECT_EQ(calls[5].bytes, mp4_avcc({kMp4Slice, kMp4Slice}));
    EXPECT_EQ(calls[5].line.substr(calls[5].line.size() - 1), "0");
}

TEST_F(WriterFixture, UnitsBeforeTheParameterSetsAreRefused) {
    struct Case {
        const char* what;
        Bytes unit;
        int result;
    };
    // The cases run one after another on the same writer, so none may contain an SPS, or the later
    // ones would meet a different state. The five-byte unit answers 1 although nothing is written,
    // so a result of 1 does not prove that a sample exists.
    const Case cases[] = {
        {"PPS first", mp4_annexb({kMp4Pps}), -1},
        {"slice first", mp4_annexb({kMp4Idr}), -1},
        {"no start code", Bytes{0x65, 1, 2, 3, 4, 5, 6}, -1},
        {"three-byte start code", Bytes{0, 0, 1, 0x65, 1, 2, 3}, -1},
        {"five bytes", Bytes{0, 0, 0, 1, 0x65}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(video(c.unit, 1000), c.result);
    }
    EXPECT_TRUE(calls_since(setup_calls).empty());
    EXPECT_EQ(record_mp4_mp4v2_write_video(w, nullptr, 10, 0, 0), 0);
    // Once the track has its parameter sets, a unit without a start code is passed over.
    EXPECT_EQ(video(mp4_annexb({kMp4Sps, kMp4Pps, kMp4Idr}), 1000, 1), 1);
    // This unit has no start code, like the refused one above, but now answers 1. The log stays at
    // five calls: four for the track and one for the IDR sample.
    EXPECT_EQ(video(Bytes{0x41, 1, 2, 3, 4, 5, 6}, 1033), 1);
    EXPECT_EQ(calls_since(setup_calls).size(), 5u);
}

// 3.8 GiB is about 4080 million bytes, so 4100 million lies above it and 4000 million below. Both
// exceed a signed 32-bit integer, so a size held in one would fail here. Calling truncate changes
// the file and not what the writer has counted, so the answer has to come from the file itself.
TEST_F(WriterFixture, SizeTestReadsTheFileSizeBeyond3Point8GiB) {
    EXPECT_FALSE(record_mp4_mp4v2_size_test(w));
    // A sparse file stands for a long recording.
    ASSERT_EQ(truncate(w->path, 4100000000LL), 0);
    EXPECT_EQ(record_mp4_mp4v2_file_size(w->path), 4100000000ULL);
    EXPECT_TRUE(record_mp4_mp4v2_size_test(w));
    ASSERT_EQ(truncate(w->path, 4000000000LL), 0);
    EXPECT_FALSE(record_mp4_mp4v2_size_test(w));
}

TEST(Mp4v2WriterAudio, DurationsFixedOrFromThePushTimes) {
    struct Case {
        int fixed;
        int64_t duration;
    };
    // A fixed frame is 1024 samples on a 48000 Hz time scale. Otherwise the duration is the
    // distance between push times: 5040 - 5000 = 40 ms, which is 40 * 48 = 1920 ticks.
    for (const Case& c : {Case{1, 1024}, Case{0, 1920}}) {
        SCOPED_TRACE(c.fixed);
        SandboxRoot root;
        mp4v2_clear_calls();
        record_mp4_mp4v2* w = record_mp4_mp4v2_init((root.path() + "/a.mp4").c_str(), 30, 64, 64,
                                                    48000, 2, 0, c.fixed);
        ASSERT_NE(w, nullptr);
        const Bytes aac = {0x21, 0x00, 0x03, 0x40};
        // Nothing before video was seen.
        EXPECT_EQ(record_mp4_mp4v2_write_audio(w, aac.data(), 4, 5000, 1), 1);
        const Bytes unit = mp4_annexb({kMp4Sps, kMp4Pps, kMp4Idr});
        record_mp4_mp4v2_write_video(w, unit.data(), static_cast<int>(unit.size()), 5000, 1);
        EXPECT_EQ(record_mp4_mp4v2_write_audio(w, aac.data(), 4, 5040, 0), 1);
        const auto calls = mp4v2_calls();
        EXPECT_EQ(calls.back().name, "MP4WriteSample");
        EXPECT_EQ(calls.back().args[0], 1);  // the audio track
        EXPECT_EQ(calls.back().args[2], c.duration);
        if (c.fixed) {
            // The fixed duration counts audio samples, so the track itself must run at 48000 ticks
            // per second; args[1] is that scale.
            bool scaled = false;
            for (const auto& call : calls)
                scaled = scaled || (call.name == "MP4SetTrackTimeScale" && call.args[1] == 48000);
            EXPECT_TRUE(scaled);
        }
        record_mp4_mp4v2_close(w);
    }
}

TEST(Mp4v2Writer, RealUnitsMakeAFileThatDecodes) {
    SandboxRoot root;
    const std::string path = root.path() + "/real.mp4";
    const auto units = make_h264_units(640, 360, 30, 90, 30);
    // 90 units at 30 per second last 3 s, and 141 frames of 1024 samples at 48000 Hz last 3.008 s,
    // so there is sound for the whole picture.
    const auto aac = make_aac_frames(1000, 141);
    record_mp4_mp4v2* w = record_mp4_mp4v2_init(path.c_str(), 30, 640, 360, 48000, 2, 0, 1);
    ASSERT_NE(w, nullptr);
    host::clear_recorded();
    size_t a = 0;
    for (size_t v = 0; v < units.size(); ++v) {
        const int64_t t = 10000 + static_cast<int64_t>(v) * 1000 / 30;
        ASSERT_EQ(record_mp4_mp4v2_write_video(w, units[v].data(),
                                               static_cast<int>(units[v].size()), t, v == 0),
                  1);
        // Frame a starts at a * 1024 / 48000 s and picture v at v / 30 s; multiplied out, the
        // comparison stays in integers. Picture 0 takes frame 0, picture 1 takes frame 1, picture
        // 2 takes frames 2 and 3. Video goes first in each round because sound ahead of the first
        // picture is not recorded.
        while (a < aac.size() && a * 1024 * 30 <= v * 48000) {
            ASSERT_EQ(record_mp4_mp4v2_write_audio(w, aac[a].data(),
                                                   static_cast<int>(aac[a].size()), t, 0),
                      1);
            ++a;
        }
    }
    record_mp4_mp4v2_close(w);
    // The close syncs the disks through the command seam.
    int syncs = 0;
    for (const auto& c : host::recorded_commands())
        syncs += c == "sync";
    EXPECT_EQ(syncs, 2);
    const ProbeResult probe = ffprobe(path);
    EXPECT_EQ(probe.video_codec, "h264");
    EXPECT_EQ(probe.audio_codec, "aac");
    EXPECT_EQ(probe.width, 640);
    EXPECT_EQ(probe.sample_rate, 48000);
    EXPECT_NEAR(probe.duration, 3.0, 0.2);
    std::string errors;
    EXPECT_TRUE(ffmpeg_decodes_cleanly(path, &errors)) << errors;
    EXPECT_EQ(record_mp4_mp4v2_file_size(path.c_str()), read_file(path).size());
    EXPECT_EQ(record_mp4_mp4v2_file_size((root.path() + "/missing").c_str()), 0u);
}

// The test program with its fixed names below the device root: the units of an encoder's stream
// file become a file ffprobe reads and ffmpeg decodes; without its input, or with a link in its
// place, it writes nothing and answers -1.
TEST(Mp4v2TestProgram, TheStreamFileBecomesAPlayableFile) {
    SandboxRoot root;
    auto units = make_h264_units(1920, 1080, 30, 30, 30, "main", 4000000);
    ASSERT_FALSE(units.empty());
    // The program knows NAL header bytes 0x25 and 0x21 (NRI 1): rewrite the slices' headers.
    Bytes stream;
    // A three-byte match finds four-byte start codes as well, and emulation prevention keeps the
    // pattern out of a NAL's payload. The type bits stay as they were and just the NRI bits
    // change; for example 0x65 becomes 0x25.
    for (auto& u : units)
        for (size_t i = 0; i + 4 < u.size(); ++i)
            if (u[i] == 0 && u[i + 1] == 0 && u[i + 2] == 1) {
                if ((u[i + 3] & 0x1F) == 5) u[i + 3] = 0x25;
                if ((u[i + 3] & 0x1F) == 1) u[i + 3] = 0x21;
            }
    for (const auto& u : units)
        stream.insert(stream.end(), u.begin(), u.end());
    const std::string out = root.path() + "/test-record.mp4";
    ASSERT_EQ(savemp4_test_main(), -1);  // no input yet
    const std::string real =
        root.write("/elsewhere.h264", std::string(stream.begin(), stream.end()));
    ASSERT_EQ(symlink(real.c_str(), (root.path() + "/" + kMp4v2TestInput).c_str()), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(savemp4_test_main(), -1);  // never read through a link
    EXPECT_NE(testing::internal::GetCapturedStdout().find("failed to open input file geth264.h264"),
              std::string::npos);
    // The link is taken away first, so that the program's input name can become a regular file.
    unlink((root.path() + "/" + kMp4v2TestInput).c_str());
    root.write(std::string("/") + kMp4v2TestInput, std::string(stream.begin(), stream.end()));
    testing::internal::CaptureStdout();
    ASSERT_EQ(savemp4_test_main(), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("==dbg naldata:0x00 0x00 0x00 0x01 0x67"), std::string::npos);
    const ProbeResult probe = ffprobe(out);
    EXPECT_EQ(probe.video_codec, "h264");
    EXPECT_EQ(probe.width, 1920);
    EXPECT_NEAR(probe.duration, 1.0, 0.1);  // 30 samples of 3000 ticks
    std::string errors;
    EXPECT_TRUE(ffmpeg_decodes_cleanly(out, &errors)) << errors;
}
