// MPEG-TS file writer, table readers and the fixed packets.
#include <gtest/gtest.h>

#include <cstring>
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
