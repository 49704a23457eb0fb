// MPEG-TS muxer: table CRC, builders, the output ring order, the builder thread's A/V rules.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "mediacore/outputs/ts/ts_crc.h"
#include "mediacore/outputs/ts/ts_messages.h"
#include "mediacore/outputs/ts/ts_mux.h"
#include "mediacore/outputs/ts/ts_readers.h"
#include "mediacore/outputs/ts/ts_ring.h"
#include "platform/testing/sandbox.h"

namespace {
using Bytes = std::vector<uint8_t>;

Bytes frame_with_nal(uint8_t nal_header, size_t size) {
    Bytes f(size, 0x5A);
    f[0] = f[1] = f[2] = 0;
    f[3] = 1;
    f[4] = nal_header;
    return f;
}

Bytes adts_frame(size_t size) {
    Bytes f(size, 0x21);
    f[0] = 0xFF;
    f[1] = 0xF1;
    return f;
}

Bytes pop_entry() {
    Bytes out(1 << 21);
    uint32_t length = 0;
    if (!PopTsData(out.data(), static_cast<uint32_t>(out.size()), &length)) return {};
    out.resize(length);
    return out;
}

// Collects the muxer's console lines.
struct MessageLog {
    MessageLog() {
        ts_set_message_hook([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line);
        });
    }
    ~MessageLog() { ts_set_message_hook(nullptr); }
    bool has(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& l : lines)
            if (l == text) return true;
        return false;
    }
    bool contains(const std::string& part) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

struct MuxRunning {
    MuxRunning() { EXPECT_EQ(TsMuxStart(), 1); }
    ~MuxRunning() { TsMuxStop(); }
};
}  // namespace

TEST(TsCrc, CheckValueOfTheNineDigits) {
    const char* text = "123456789";
    EXPECT_EQ(ts_crc32_mpeg2(reinterpret_cast<const uint8_t*>(text), 9), 0x0376E6E7u);
}

TEST(TsTables, PatAndPmtOfProgramOneWithReservedBitsZero) {
    const TsPatProgram programs[] = {{1, kTsMuxPmtPid}};
    uint8_t pat[32];
    ASSERT_EQ(make_pat_table(programs, 1, pat, sizeof pat), 16);
    const Bytes expected_pat = {0x00, 0x80, 0x0D, 0x00, 0x00, 0x01,
                                0x00, 0x00, 0x00, 0x01, 0x03, 0x37};
    EXPECT_EQ(Bytes(pat, pat + 12), expected_pat);
    const uint32_t crc = ts_crc32_mpeg2(pat, 12);
    EXPECT_EQ(Bytes(pat + 12, pat + 16),
              (Bytes{uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)}));
    // A section followed by its own CRC gives a CRC of 0.
    EXPECT_EQ(ts_crc32_mpeg2(pat, 16), 0u);

    const TsPmtStream streams[] = {{0x1B, kTsMuxVideoPid}, {0x0F, kTsMuxAudioPid}};
    uint8_t pmt[40];
    ASSERT_EQ(make_pmt_table(1, kTsMuxVideoPid, streams, 2, pmt, sizeof pmt), 26);
    const Bytes expected_pmt = {0x02, 0x80, 0x17, 0x00, 0x01, 0x01, 0x00, 0x00, 0x03, 0x35, 0x00,
                                0x00, 0x1B, 0x03, 0x35, 0x00, 0x00, 0x0F, 0x03, 0x36, 0x00, 0x00};
    EXPECT_EQ(Bytes(pmt, pmt + 22), expected_pmt);
    EXPECT_EQ(ts_crc32_mpeg2(pmt, 26), 0u);

    EXPECT_EQ(make_pat_table(programs, 0, pat, sizeof pat), 0);
    EXPECT_EQ(make_pat_table(programs, 1, pat, 15), 0);
    EXPECT_EQ(make_pmt_table(1, kTsMuxVideoPid, streams, 2, pmt, 25), 0);
}

TEST(TsBuilders, AudioFrameOf100BytesIsOnePesOf119InOneStuffedPacket) {
    const Bytes aac = adts_frame(100);
    TsEsFrame frame;
    frame.data = aac.data();
    frame.length = 100;
    frame.timestamp = 9000;
    uint8_t pes[256];
    int kind = 0;
    ASSERT_EQ(make_es_to_pes(frame, kTsPesAudio, pes, sizeof pes, &kind), 119);
    EXPECT_EQ(kind, kTsFrameKindAdts);
    EXPECT_EQ(pes[3], 0xC0);
    EXPECT_EQ((pes[4] << 8) | pes[5], 113);  // 100 + 13
    EXPECT_EQ(pes[7], 0xC0);
    EXPECT_EQ(pes[8], 10);
    // PTS 40 ms ahead of the DTS.
    TsPacket packet;
    uint8_t out[188];
    uint8_t counter = 0;
    ASSERT_EQ(make_pes_to_ts(kTsMuxAudioPid, pes, 119, kind, 0, &counter, out, sizeof out), 188u);
    ASSERT_EQ(TsReadPacket(out, 188, &packet), 0);
    EXPECT_EQ(packet.adaptation_control, 3);
    EXPECT_EQ(packet.adaptation[0], 64);  // 183 - 119
    EXPECT_EQ(packet.adaptation[1], 0x00);
    EXPECT_EQ(packet.adaptation[2], 0xFF);
    ASSERT_EQ(packet.payload_length, 119u);
    EXPECT_EQ(0, std::memcmp(packet.payload, pes, 119));
    TsPesHeader header;
    ASSERT_EQ(TsReadPesHeader(packet, 15, &header), 0);
    EXPECT_EQ(header.pts, 9000 + 3600);
    EXPECT_EQ(header.data_length, 100u);
}

TEST(TsBuilders, PcrOnlyInFramesThatStartWithKeyNalUnits) {
    struct Case {
        uint8_t nal;
        bool pcr;
    };
    const Case cases[] = {{0x67, true}, {0x68, true}, {0x65, true}, {0x41, false}, {0x06, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nal);
        const Bytes f = frame_with_nal(c.nal, 1000);
        TsEsFrame frame;
        frame.data = f.data();
        frame.length = static_cast<uint32_t>(f.size());
        frame.timestamp = 123456;
        Bytes pes(2000), out(188 * 10);
        int kind = 0;
        const int n = make_es_to_pes(frame, kTsPesH264WithAud, pes.data(), 2000, &kind);
        ASSERT_EQ(n, 19 + 6 + 1000);
        uint8_t counter = 0;
        const uint32_t bytes =
            make_pes_to_ts(kTsMuxVideoPid, pes.data(), n, kind, 123456, &counter, out.data(), 1880);
        ASSERT_GT(bytes, 0u);
        TsPacket packet;
        ASSERT_EQ(TsReadPacket(out.data(), 188, &packet), 0);
        EXPECT_EQ(packet.start, 1);
        if (c.pcr) {
            EXPECT_EQ(packet.adaptation_control, 3);
            EXPECT_EQ(packet.adaptation[0], 7);
            EXPECT_EQ(packet.adaptation[1], 0x10);
            EXPECT_EQ(packet.payload_length, 176u);
            // base 123456, reserved bits 1, extension 255
            const uint64_t base =
                (uint64_t{packet.adaptation[2]} << 25) | (uint64_t{packet.adaptation[3]} << 17) |
                (uint64_t{packet.adaptation[4]} << 9) | (uint64_t{packet.adaptation[5]} << 1) |
                (packet.adaptation[6] >> 7);
            EXPECT_EQ(base, 123456u);
            EXPECT_EQ(packet.adaptation[6] & 0x7E, 0x7E);
            EXPECT_EQ(packet.adaptation[7], 0xFF);
        } else {
            EXPECT_EQ(packet.adaptation_control, 1);
            EXPECT_EQ(packet.payload_length, 184u);
        }
        // The PES comes back whole from the packets' payloads.
        Bytes joined;
        for (uint32_t off = 0; off < bytes; off += 188) {
            ASSERT_EQ(TsReadPacket(out.data() + off, 188, &packet), 0);
            joined.insert(joined.end(), packet.payload, packet.payload + packet.payload_length);
        }
        EXPECT_EQ(joined, Bytes(pes.begin(), pes.begin() + n));
    }
}

TEST(TsBuilders, ShortKeyFrameIsStuffedInsideItsPcrField) {
    const Bytes f = frame_with_nal(0x65, 40);
    TsEsFrame frame;
    frame.data = f.data();
    frame.length = 40;
    frame.timestamp = 0;
    uint8_t pes[128], out[188];
    int kind = 0;
    const int n = make_es_to_pes(frame, kTsPesH264WithAud, pes, sizeof pes, &kind);
    ASSERT_EQ(n, 65);
    uint8_t counter = 0;
    ASSERT_EQ(make_pes_to_ts(kTsMuxVideoPid, pes, n, kind, 0, &counter, out, 188), 188u);
    TsPacket packet;
    ASSERT_EQ(TsReadPacket(out, 188, &packet), 0);
    EXPECT_EQ(packet.adaptation[0], 7 + (176 - 65));
    EXPECT_EQ(packet.adaptation[1], 0x10);
    ASSERT_EQ(packet.payload_length, 65u);
    EXPECT_EQ(0, std::memcmp(packet.payload, pes, 65));
}

TEST(TsBuilders, ContinuityCounterWrapsAfter15) {
    uint8_t counter = 0;
    uint8_t header[4];
    for (int i = 0; i < 17; ++i) {
        make_ts_header(header, kTsMuxAudioPid, &counter, false);
        EXPECT_EQ(header[3] & 0x0F, i % 16);
        EXPECT_EQ(header[3] & 0xF0, 0x10);
    }
}

TEST(TsBuilders, RefusalsAreReportedWithTheirFixedNumbers) {
    MessageLog log;
    TsEsFrame empty;
    uint8_t buf[188];
    EXPECT_EQ(make_es_to_pes(empty, 0, buf, sizeof buf, nullptr), 0);
    EXPECT_TRUE(log.has("[make_es_to_pes][452]pes params ilegal"));
    const Bytes big = frame_with_nal(0x41, 200);
    TsEsFrame frame;
    frame.data = big.data();
    frame.length = 200;
    EXPECT_EQ(make_es_to_pes(frame, 0, buf, sizeof buf, nullptr), 0);
    EXPECT_TRUE(log.has("[make_es_to_pes][510]pes buffer too small"));
    uint8_t counter = 0;
    EXPECT_EQ(make_pes_to_ts(0x1FFF, buf, 10, -1, 0, &counter, buf, 188), 0u);
    EXPECT_TRUE(log.has("[make_pes_to_ts][604]ts params ilegal"));
    EXPECT_EQ(VidEsToTs(big.data() + 1, 100, 0), 0);
    EXPECT_TRUE(log.has("[VidEsToTs][1711]H264 Frame Not Align, 0x00, 0x00, 0x01, 0x41"));
    EXPECT_EQ(AudEsToTs(big.data(), 100, 0), 0);
    EXPECT_TRUE(log.has("[AudEsToTs][1733]AAC Frame Not Align, 0x00, 0x00"));
}

TEST(TsRing, EntriesWrapAndTooLargeOnesAreRefused) {
    RingBuffer ring;
    ASSERT_EQ(AllocRingBuffer(&ring, 100), 1);
    Bytes data(30), got(64);
    TsRingEntryHeader h, r;
    // 46 bytes per entry: the third starts 92 bytes in and its header wraps.
    for (int round = 0; round < 10; ++round) {
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(round * 31 + i);
        h.length = 30;
        h.timestamp = round * 1000;
        ASSERT_EQ(WriteRingBuffer(&ring, h, data.data(), 30), 1);
        ASSERT_EQ(ReadRingBuffer(&ring, &r, got.data(), 64), 1);
        EXPECT_EQ(r.timestamp, round * 1000);
        EXPECT_EQ(Bytes(got.begin(), got.begin() + 30), data);
        CommitRingBuffer(&ring);
    }
    h.length = 83;
    EXPECT_EQ(WriteRingBuffer(&ring, h, Bytes(83).data(), 83), 0);  // 100 <= 83 + 17
    FreeRingBuffer(&ring);
}

TEST(TsMux, AudioRingRefusesAnEntryOf1048560Bytes) {
    MuxRunning mux;
    const Bytes big(1048560, 0);
    EXPECT_EQ(PushAudioEs(big.data(), static_cast<uint32_t>(big.size()), 0), 0);
    EXPECT_EQ(PushAudioEs(big.data(), 1048558, 0), 1);
}

TEST(TsMux, EveryVideoFrameComesAfterPatAndPmtEntries) {
    MuxRunning mux;  // rings only; the builder waits for audio
    const Bytes f = frame_with_nal(0x67, 500);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(VidEsToTs(f.data(), static_cast<uint32_t>(f.size()), i * 1500), 1);
        const Bytes pat = pop_entry(), pmt = pop_entry(), video = pop_entry();
        ASSERT_EQ(pat.size(), 188u);
        ASSERT_EQ(pmt.size(), 188u);
        ASSERT_EQ(video.size() % 188, 0u);
        TsPacket p;
        ASSERT_EQ(TsReadPacket(pat.data(), 188, &p), 0);
        EXPECT_EQ(p.pid, 0);
        EXPECT_EQ(p.counter, i);
        TsPat table;
        ASSERT_EQ(TsReadPat(p.payload, p.payload_length, &table), 0);
        ASSERT_EQ(table.programs.size(), 1u);
        EXPECT_EQ(table.programs[0].pmt_pid, kTsMuxPmtPid);
        ASSERT_EQ(TsReadPacket(pmt.data(), 188, &p), 0);
        EXPECT_EQ(p.pid, kTsMuxPmtPid);
        TsPmt pm;
        ASSERT_EQ(TsReadPmt(p.payload, p.payload_length, &pm), 0);
        EXPECT_EQ(pm.pcr_pid, kTsMuxVideoPid);
        ASSERT_EQ(pm.streams.size(), 2u);
        ASSERT_EQ(TsReadPacket(video.data(), 188, &p), 0);
        EXPECT_EQ(p.pid, kTsMuxVideoPid);
        EXPECT_EQ(p.start, 1);
    }
    EXPECT_TRUE(pop_entry().empty());
}

TEST(TsMux, BuilderInterleavesByTimestampAndWaitsOnAFarVideoEntry) {
    MessageLog log;
    MuxRunning mux;
    const Bytes v = frame_with_nal(0x65, 300), a = adts_frame(200);
    ASSERT_EQ(PushAudioEs(a.data(), 200, 0), 1);
    ASSERT_EQ(PushVideoEs(v.data(), 300, 0), 1);
    // PAT, PMT, video, audio
    std::vector<Bytes> entries;
    ASSERT_TRUE(testing_support::wait_until([&] {
        for (Bytes e = pop_entry(); !e.empty(); e = pop_entry())
            entries.push_back(e);
        return entries.size() >= 4;
    }));
    TsPacket p;
    ASSERT_EQ(TsReadPacket(entries[2].data(), 188, &p), 0);
    EXPECT_EQ(p.pid, kTsMuxVideoPid);
    ASSERT_EQ(TsReadPacket(entries[3].data(), 188, &p), 0);
    EXPECT_EQ(p.pid, kTsMuxAudioPid);

    ASSERT_EQ(PushVideoEs(v.data(), 300, 900000), 1);
    EXPECT_TRUE(testing_support::wait_until(
        [&] { return log.has("[TsBuilder][1818]Av Sync VES Wait AES, V:0xdbba0, A:0x0"); }));
    Bytes head(1024);
    int64_t ts = 0;
    uint32_t len = 0;
    ASSERT_EQ(PopVideoEs(head.data(), 1024, &ts, &len), 1);
    EXPECT_EQ(ts, 900000);
    EXPECT_TRUE(pop_entry().empty());
}

TEST(TsMux, AudioFarBehindTheVideoIsDroppedNotRepeated) {
    MessageLog log;
    MuxRunning mux;
    const Bytes v = frame_with_nal(0x65, 300), a = adts_frame(200);
    ASSERT_EQ(PushAudioEs(a.data(), 200, 1000000), 1);
    ASSERT_EQ(PushVideoEs(v.data(), 300, 1000000), 1);
    ASSERT_EQ(PushAudioEs(a.data(), 200, 1000), 1);     // 999000 behind
    ASSERT_EQ(PushAudioEs(a.data(), 200, 1003000), 1);  // written after the drop
    // The builder turns to audio after each video entry.
    ASSERT_EQ(PushVideoEs(v.data(), 300, 1003000), 1);
    int audio_entries = 0;
    ASSERT_TRUE(testing_support::wait_until([&] {
        for (Bytes e = pop_entry(); !e.empty(); e = pop_entry()) {
            TsPacket p;
            if (TsReadPacket(e.data(), 188, &p) == 0 && p.pid == kTsMuxAudioPid) ++audio_entries;
        }
        return audio_entries == 2;
    }));
    EXPECT_TRUE(log.contains("[TsBuilder][1850]Av Sync AES Too Late, drop"));
}

TEST(TsMux, VideoBeforeTheFirstAudioIsThrownAway) {
    MuxRunning mux;
    const Bytes v = frame_with_nal(0x65, 300), a = adts_frame(200);
    ASSERT_EQ(PushVideoEs(v.data(), 300, 0), 1);
    Bytes head(1024);
    int64_t ts = 0;
    uint32_t len = 0;
    ASSERT_TRUE(
        testing_support::wait_until([&] { return !PopVideoEs(head.data(), 1024, &ts, &len); }));
    EXPECT_TRUE(pop_entry().empty());
}

TEST(TsMux, BuilderKeepsTimestampOrderWhenFramesQueueUp) {
    MessageLog log;
    // Frames queue up faster than the builder takes them: audio must not run ahead of video.
    MuxRunning mux;
    const Bytes v = frame_with_nal(0x41, 2000), a = adts_frame(300);
    int64_t vi = 0, ai = 0;
    while (vi < 300) {
        const int64_t vts = vi * 1500, ats = ai * 1920;
        if (ats <= vts) {
            ASSERT_EQ(PushAudioEs(a.data(), 300, ats), 1);
            ++ai;
        } else {
            ASSERT_EQ(PushVideoEs(v.data(), 2000, vts), 1);
            ++vi;
        }
    }
    int64_t last_video = -1;
    int videos = 0, audios = 0;
    ASSERT_TRUE(testing_support::wait_until([&] {
        for (Bytes e = pop_entry(); !e.empty(); e = pop_entry()) {
            TsPacket p;
            if (TsReadPacket(e.data(), 188, &p) != 0 || !p.start) continue;
            TsPesHeader pes;
            if (p.pid == kTsMuxVideoPid && TsReadPesHeader(p, 27, &pes) == 0) {
                last_video = pes.pts - 3600;
                ++videos;
            }
            if (p.pid == kTsMuxAudioPid && TsReadPesHeader(p, 15, &pes) == 0) {
                EXPECT_LE(pes.pts - 3600, last_video);
                ++audios;
            }
        }
        return videos == 300;
    }));
    EXPECT_GE(audios, 233);
    EXPECT_FALSE(log.contains("Wait"));
}
