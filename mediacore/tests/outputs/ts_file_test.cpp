// MPEG-TS file writer, table readers and the fixed packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "mediacore/outputs/ts/ts_crc.h"
#include "mediacore/outputs/ts/ts_file_writer.h"
#include "mediacore/outputs/ts/ts_readers.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/sandbox.h"

namespace {
using Bytes = std::vector<uint8_t>;

struct TsFileFixture : ::testing::Test {
    testing_support::TempDir dir;
    std::string path = dir.path() + "/out.ts";
    Bytes packets() { return testing_support::read_file(path); }
    TsPacket packet(const Bytes& file, size_t index) {
        TsPacket p;
        EXPECT_EQ(TsReadPacket(file.data() + index * 188, 188, &p), 0);
        return p;
    }
};

Bytes pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}
}  // namespace

TEST_F(TsFileFixture, SetStreamsWritesPatAndPmtOfTwoStreams) {
    TsFileWriter* w = TsFileOpen(path.c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(TsFileSetStreams(w, 1, 2), 23);
    EXPECT_EQ(TsFileClose(w), 0);
    const Bytes file = packets();
    ASSERT_EQ(file.size(), 376u);
    const Bytes pat_head = {0x47, 0x40, 0x00, 0x10, 0x00, 0x00, 0xB0, 0x0D, 0x00,
                            0x01, 0xC1, 0x00, 0x00, 0x00, 0x01, 0xF0, 0x00};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 17), pat_head);
    EXPECT_EQ(ts_crc32_mpeg2(file.data() + 5, 16), 0u);
    EXPECT_EQ(file[187], 0xFF);

    TsPacket p = packet(file, 1);
    EXPECT_EQ(p.pid, 0x1000);
    EXPECT_EQ(p.counter, 0);
    TsPmt pmt;
    ASSERT_EQ(TsReadPmt(p.payload, p.payload_length, &pmt), 0);
    EXPECT_EQ(pmt.header.section_length, 23);
    EXPECT_EQ(pmt.pcr_pid, 0x100);
    ASSERT_EQ(pmt.streams.size(), 2u);
    EXPECT_EQ(pmt.streams[0].stream_type, 0x1B);
    EXPECT_EQ(pmt.streams[0].pid, 0x100);
    EXPECT_EQ(pmt.streams[1].stream_type, 0x0F);
    EXPECT_EQ(pmt.streams[1].pid, 0x101);
    EXPECT_EQ(ts_crc32_mpeg2(p.payload + 1, 26), 0u);
}

TEST_F(TsFileFixture, AudioAloneTakesPid0x100AndAShortPmt) {
    TsFileWriter* w = TsFileOpen(path.c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(TsFileSetStreams(w, 1, 0), 18);
    EXPECT_EQ(TsFileWriteFrame(w, pattern(100).data(), 100, 0, 1, kTsFileAudio), 14);
    TsFileClose(w);
    const Bytes file = packets();
    ASSERT_EQ(file.size(), 3 * 188u);
    EXPECT_EQ(packet(file, 2).pid, 0x100);
}

TEST_F(TsFileFixture, FramesAreCutIntoStuffedPackets) {
    struct Case {
        int kind;
        size_t length;
        int result;
        std::vector<int> adaptation;  // length byte per packet, -1 for none
    };
    const Case cases[] = {
        {kTsFileAudio, 100, 14, {69}},
        {kTsFileAudio, 162, 4, {7}},
        {kTsFileH264, 156 + 184 + 183, 4, {7, -1, 1, 182}},
        {kTsFileH264, 156 + 184, 4, {7, -1}},
        {kTsFileH264, 156 + 10, 4, {7, 173}},
        {kTsFileH265, 155 + 184 + 182, 4, {7, -1, 1}},
        {kTsFileH265, 20, 21, {7 + 135}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        TsFileWriter* w = TsFileOpen(path.c_str());
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(TsFileSetStreams(w, 1, c.kind == kTsFileH265 ? 3 : 2), 23);
        const Bytes frame = pattern(c.length);
        EXPECT_EQ(TsFileWriteFrame(w, frame.data(), static_cast<uint32_t>(frame.size()), 90000, 1,
                                   c.kind),
                  c.result);
        TsFileClose(w);
        const Bytes file = packets();
        ASSERT_EQ(file.size(), 188 * (2 + c.adaptation.size()));
        Bytes joined;
        const int stream_type = c.kind == kTsFileAudio ? 15 : c.kind == kTsFileH264 ? 27 : 36;
        for (size_t i = 0; i < c.adaptation.size(); ++i) {
            TsPacket p = packet(file, 2 + i);
            EXPECT_EQ(p.pid, c.kind == kTsFileAudio ? 0x101 : 0x100);
            EXPECT_EQ(p.counter, i);
            if (c.adaptation[i] < 0) {
                EXPECT_EQ(p.adaptation_control, 1);
            } else {
                EXPECT_EQ(p.adaptation_control, 3);
                EXPECT_EQ(p.adaptation[0], c.adaptation[i]);
            }
            TsPesHeader pes;
            ASSERT_EQ(TsReadPesHeader(p, stream_type, &pes), 0);
            if (i == 0) {
                EXPECT_EQ(pes.pts, 90000);
                EXPECT_EQ(pes.packet_length, c.kind == kTsFileAudio ? c.length + 8 : 0);
                EXPECT_EQ(pes.skipped, c.kind == kTsFileAudio ? 0u : c.kind == 2 ? 6u : 7u);
                TsAdaptationField af;
                ASSERT_EQ(TsReadAdaptationField(p.adaptation, p.adaptation_length, &af), 0);
                EXPECT_EQ(af.pcr_flag, 1);
                // The PCR is the frame's time stamp.
                const uint64_t base = (uint64_t{p.adaptation[2]} << 25) |
                                      (uint64_t{p.adaptation[3]} << 17) |
                                      (uint64_t{p.adaptation[4]} << 9) |
                                      (uint64_t{p.adaptation[5]} << 1) | (p.adaptation[6] >> 7);
                EXPECT_EQ(base, 90000u);
            }
            joined.insert(joined.end(), pes.data, pes.data + pes.data_length);
        }
        EXPECT_EQ(joined, frame);
    }
}

TEST_F(TsFileFixture, LongPathsAndBadArgumentsAreRefused) {
    EXPECT_EQ(TsFileOpen(nullptr), nullptr);
    EXPECT_EQ(TsFileOpen((dir.path() + "/no/such/folder.ts").c_str()), nullptr);
    std::string longest = dir.path() + "/";
    longest += std::string(124 - longest.size() - 3, 'a') + ".ts";
    ASSERT_EQ(longest.size(), 124u);
    TsFileWriter* w = TsFileOpen(longest.c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->path, longest.c_str());
    EXPECT_EQ(TsFileWriteFrame(w, nullptr, 10, 0, 0, kTsFileAudio), -1);
    EXPECT_EQ(TsFileWriteFrame(w, pattern(10).data(), 10, 0, 0, 4), -1);
    TsFileClose(w);
    EXPECT_EQ(TsFileOpen((longest.substr(0, longest.size() - 3) + "b.ts").c_str()), nullptr);
}

TEST(TsFileWrite, FailedWritesAnswerMinusOne) {
    TsFileWriter* w = TsFileOpen("/dev/full");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(TsFileSetStreams(w, 1, 2), -1);
    EXPECT_EQ(TsFileWriteFrame(w, pattern(100).data(), 100, 0, 1, kTsFileAudio), -1);
    EXPECT_EQ(TsFileWriteFrame(w, pattern(1000).data(), 1000, 0, 1, kTsFileH264), -1);
    TsFileClose(w);
}

TEST(TsReaders, PatBehindAPointerFieldOfTwo) {
    Bytes section = {0x02, 0xAA, 0xBB, 0x00, 0xB0, 0x11, 0x00, 0x07, 0xC1, 0x00,
                     0x00, 0x00, 0x00, 0xE0, 0x10, 0x00, 0x05, 0xE1, 0x23};
    const uint32_t crc = ts_crc32_mpeg2(section.data() + 3, section.size() - 3);
    for (int s = 24; s >= 0; s -= 8)
        section.push_back(static_cast<uint8_t>(crc >> s));
    TsPat pat;
    ASSERT_EQ(TsReadPat(section.data(), section.size(), &pat), 0);
    EXPECT_EQ(pat.header.table_id, 0);
    EXPECT_EQ(pat.header.id, 7);
    EXPECT_EQ(pat.header.crc, crc);
    EXPECT_EQ(pat.network_pid, 0x10);
    ASSERT_EQ(pat.programs.size(), 1u);
    EXPECT_EQ(pat.programs[0].program, 5);
    EXPECT_EQ(pat.programs[0].pmt_pid, 0x123);
}

TEST(TsReaders, MalformedInputIsRefused) {
    Bytes pkt(188, 0);
    pkt[0] = 0x47;
    pkt[3] = 0x30;
    pkt[4] = 184;  // field larger than the packet
    TsPacket p;
    EXPECT_EQ(TsReadPacket(pkt.data(), 188, &p), -1);
    EXPECT_EQ(TsReadPacket(pkt.data(), 187, &p), -1);
    pkt[4] = 183;
    EXPECT_EQ(TsReadPacket(pkt.data(), 188, &p), 0);
    EXPECT_EQ(p.payload_length, 0u);

    // A start packet whose payload is not a PES, and one whose header overruns.
    pkt[1] = 0x40;
    pkt[3] = 0x10;
    ASSERT_EQ(TsReadPacket(pkt.data(), 188, &p), 0);
    TsPesHeader pes;
    EXPECT_EQ(TsReadPesHeader(p, 27, &pes), -1);
    pkt[6] = 1;
    pkt[12] = 200;
    ASSERT_EQ(TsReadPacket(pkt.data(), 188, &p), 0);
    EXPECT_EQ(TsReadPesHeader(p, 27, &pes), -1);

    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case sections[] = {
        {"empty", {}},
        {"pointer beyond", {0x05, 0x00, 0xB0}},
        {"length beyond", {0x00, 0x02, 0xB0, 0x40, 0x00, 0x01, 0xC1, 0x00, 0x00, 0, 0, 0, 0}},
        {"length under 9", {0x00, 0x02, 0xB0, 0x05, 0x00, 0x01, 0xC1, 0x00, 0x00, 0, 0, 0, 0}},
        {"program info beyond",
         {0x00, 0x02, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00, 0xE1, 0x00, 0xF0, 0x20, 0, 0, 0,
          0}},
        {"es info beyond", {0x00, 0x02, 0xB0, 0x12, 0x00, 0x01, 0xC1, 0x00, 0x00, 0xE1, 0x00,
                            0xF0, 0x00, 0x1B, 0xE1, 0x00, 0xF0, 0x09, 0,    0,    0,    0}},
    };
    for (const Case& c : sections) {
        SCOPED_TRACE(c.what);
        TsPmt pmt;
        EXPECT_EQ(TsReadPmt(c.bytes.data(), c.bytes.size(), &pmt), -1);
    }
    TsPat pat;
    EXPECT_EQ(TsReadPat(sections[2].bytes.data(), sections[2].bytes.size(), &pat), -1);
}

TEST(TsFixedTables, PacketsByteForByteWithCountersFromOne) {
    uint8_t pat[188], pmt[188];
    ts_fixed_pat_packet(pat);
    ts_fixed_pmt_packet(pmt);
    const Bytes pat_expected = {0x47, 0x40, 0x00, 0x11, 0x00, 0x00, 0xB0, 0x15, 0x00, 0x01,
                                0xC9, 0x00, 0x00, 0x00, 0x52, 0xE3, 0x34, 0x00, 0x53, 0xE3,
                                0x3E, 0x00, 0x55, 0xE3, 0x52, 0xDC, 0xD8, 0x65, 0x0C, 0xFF};
    EXPECT_EQ(Bytes(pat, pat + pat_expected.size()), pat_expected);
    EXPECT_EQ(pat[187], 0xFF);
    const Bytes pmt_head = {0x47, 0x43, 0x34, 0x11, 0x00, 0x02, 0xB0, 0x75};
    EXPECT_EQ(Bytes(pmt, pmt + 8), pmt_head);
    EXPECT_EQ(Bytes(pmt + 5 + 116, pmt + 5 + 121), (Bytes{0x14, 0xF4, 0x86, 0xA1, 0xFF}));

    TsPacket p;
    ASSERT_EQ(TsReadPacket(pmt, 188, &p), 0);
    TsPmt table;
    ASSERT_EQ(TsReadPmt(p.payload, p.payload_length, &table), 0);
    EXPECT_EQ(table.header.id, 82);
    EXPECT_EQ(table.header.version, 5);
    ASSERT_EQ(table.streams.size(), 5u);
    EXPECT_EQ(table.streams[1].es_info, 0x336A0100u);
    EXPECT_EQ(table.streams[4].pid, 0x3E9);

    for (int i = 2; i <= 17; ++i) {
        ts_fixed_pat_packet(pat);
        EXPECT_EQ(pat[3], 0x10 | (i % 16));
    }
    testing_support::TempDir dir;
    FILE* f = std::fopen((dir.path() + "/fixed.ts").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(TsWriteFixedPat(f), 188);
    EXPECT_EQ(TsWriteFixedPmt(f), 188);
    std::fclose(f);
    EXPECT_EQ(TsWriteFixedPat(nullptr), -1);
}

namespace {

// Two seconds of 30 fps H.264 (a key unit every 15) and 48 kHz AAC, or the AAC alone, written in
// time order. Returns the file's bytes and the offsets where each second's first frame began.
struct WrittenTs {
    Bytes file;
    size_t second_offset = 0;  // start of the first frame at or after 1 s
};

WrittenTs write_two_seconds(const std::string& path, bool with_video) {
    const auto units = testing_support::make_h264_units(320, 240, 30, 60, 15);
    const auto aac = testing_support::make_aac_frames(1000, 94);
    TsFileWriter* w = TsFileOpen(path.c_str());
    EXPECT_NE(w, nullptr);
    if (!w) return {};
    TsFileSetStreams(w, 1, with_video ? 2 : 0);
    WrittenTs out;
    size_t v = 0, a = 0;
    long written = 0;
    while ((with_video && v < units.size()) || a < aac.size()) {
        const int64_t vt = with_video && v < units.size() ? int64_t(v) * 3000 : INT64_MAX;
        const int64_t at = a < aac.size() ? int64_t(a) * 1920 : INT64_MAX;  // 1024 / 48000 s
        const int64_t t = std::min(vt, at);
        if (t >= 90000 && out.second_offset == 0) out.second_offset = static_cast<size_t>(written);
        if (vt <= at) {
            TsFileWriteFrame(w, units[v].data(), static_cast<uint32_t>(units[v].size()), vt + 9000,
                             v % 15 == 0, kTsFileH264);
            ++v;
        } else {
            const Bytes frame = testing_support::adts_wrap(aac[a]);
            TsFileWriteFrame(w, frame.data(), static_cast<uint32_t>(frame.size()), at + 9000, 1,
                             kTsFileAudio);
            ++a;
        }
        written = std::ftell(w->file);
    }
    TsFileClose(w);
    out.file = testing_support::read_file(path);
    return out;
}

void write_bytes(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace

// Every PID, the tables' included, counts its packets 0, 1, ... 15, 0 without a gap, and PAT and
// PMT come again before each key frame and at least every 100 ms of audio.
TEST_F(TsFileFixture, TablesRepeatWithTheirOwnContinuityCounters) {
    for (const bool with_video : {true, false}) {
        SCOPED_TRACE(with_video ? "video and audio" : "audio alone");
        const Bytes file = write_two_seconds(path, with_video).file;
        ASSERT_EQ(file.size() % 188, 0u);
        std::map<int, int> next_counter;
        int pats = 0;
        for (size_t i = 0; i < file.size() / 188; ++i) {
            const TsPacket p = packet(file, i);
            auto it = next_counter.find(p.pid);
            if (it != next_counter.end()) {
                EXPECT_EQ(p.counter, it->second) << "pid " << p.pid << " packet " << i;
            }
            next_counter[p.pid] = (p.counter + 1) & 0x0F;
            if (p.pid == 0) {
                ++pats;
                EXPECT_EQ(packet(file, i + 1).pid, kTsFilePmtPid);
            }
        }
        // Audio alone: every 100 ms of two seconds; with video the key frames add theirs.
        EXPECT_GE(pats, 20);
        EXPECT_LE(pats, 30);
    }
}

// A file that begins at a packet boundary after its first second is still read: the streams are
// found from the next tables, and from a table on it decodes without a complaint.
TEST_F(TsFileFixture, AFileCutAfterOneSecondIsRead) {
    for (const bool with_video : {true, false}) {
        SCOPED_TRACE(with_video ? "video and audio" : "audio alone");
        const WrittenTs ts = write_two_seconds(path, with_video);
        ASSERT_GT(ts.second_offset, 0u);
        // A packet boundary a little after 1 s lies inside a frame. The video's key unit at 1 s
        // comes behind tables of its own, where a clean read starts.
        const size_t cut = ts.second_offset + 3 * 188;
        size_t table = ts.second_offset;
        while (table < ts.file.size() && packet(ts.file, table / 188).pid != 0)
            table += 188;
        ASSERT_LT(table, ts.file.size());
        const std::string tail = dir.path() + "/tail.ts";
        write_bytes(tail, ts.file.data() + cut, ts.file.size() - cut);
        const testing_support::ProbeResult probe = testing_support::ffprobe(tail);
        EXPECT_EQ(probe.audio_codec, "aac");
        if (with_video) {
            EXPECT_EQ(probe.video_codec, "h264");
            EXPECT_EQ(probe.width, 320);
        }
        const std::string clean = dir.path() + "/from_table.ts";
        write_bytes(clean, ts.file.data() + table, ts.file.size() - table);
        std::string errors;
        EXPECT_TRUE(testing_support::ffmpeg_decodes_cleanly(with_video ? clean : tail, &errors))
            << errors;
        EXPECT_GT(testing_support::ffprobe(clean).duration, 0.5);
    }
}
