// RTP packetizer and depacketizer: fragment sizes, header fields, payload-type lock, parameter
// sets, the mended reader faults, and a byte-identical round trip of real encoder output.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mediacore/outputs/rtp/rtp_depacketizer.h"
#include "mediacore/outputs/rtp/rtp_packetizer.h"
#include "mediacore/tests/outputs/codec_units.h"
#include "mediacore/tests/support/test_media.h"

namespace {
using Bytes = std::vector<uint8_t>;

// One packet as the packetizer's callback delivered it. The readers below decode the fixed 12-byte
// RTP header in network byte order and do no length check, so they need at least 12 bytes.
struct RtpSent {
    int kind;
    Bytes bytes;
    bool marker() const { return (bytes[1] & 0x80) != 0; }
    uint16_t sequence() const { return static_cast<uint16_t>((bytes[2] << 8) | bytes[3]); }
    uint32_t timestamp() const {
        // The top two bytes are widened to uint32_t before the shift: a byte promotes to signed
        // int, and shifting a value of 0x80 or more left by 24 would not fit in it.
        return (uint32_t{bytes[4]} << 24) | (uint32_t{bytes[5]} << 16) | (bytes[6] << 8) | bytes[7];
    }
    uint32_t ssrc() const {
        return (uint32_t{bytes[8]} << 24) | (uint32_t{bytes[9]} << 16) | (bytes[10] << 8) |
               bytes[11];
    }
};

// Registers itself as the packetizer's send callback and stores each packet in sending order. The
// callback holds this object's address, so the object must stay in place, neither copied nor
// moved, for as long as the packetizer may send.
struct Capture {
    explicit Capture(RtpPacketizer& p) {
        p.SetSendCallback([this](int kind, const uint8_t* data, int length) {
            // The bytes are copied, so the checks do not depend on how long the packetizer keeps
            // its buffer.
            packets.push_back(RtpSent{kind, Bytes(data, data + length)});
        });
    }
    std::vector<RtpSent> packets;
};

// Joins NAL units into one Annex B buffer. With four set, each unit gets 00 00 00 01 in front,
// otherwise 00 00 01.
Bytes rtp_annexb(std::initializer_list<Bytes> nals, bool four = true) {
    Bytes out;
    for (const Bytes& n : nals) {
        if (four) out.push_back(0);
        out.insert(out.end(), {0, 0, 1});
        out.insert(out.end(), n.begin(), n.end());
    }
    return out;
}

// Builds a unit of exactly size bytes, header included; size must be at least 1 because the header
// is written unconditionally. The filler runs from 2 to 252, so it can never form a start code
// that would split the unit.
Bytes nal(uint8_t header, size_t size) {
    Bytes n(size);
    n[0] = header;
    for (size_t i = 1; i < size; ++i)
        n[i] = static_cast<uint8_t>(i % 251 + 2);  // no zero runs
    return n;
}

// Builds a packet by hand with the fixed SSRC 0x11223344. pt must fit in 7 bits, since the marker
// takes the top bit of that byte. Passing another first byte only sets header flags: the caller
// must put the matching CSRC, extension or padding bytes into payload.
Bytes rtp(uint8_t pt, uint16_t seq, uint32_t ts, bool marker, const Bytes& payload,
          uint8_t first = 0x80) {
    Bytes p = {first,
               static_cast<uint8_t>((marker ? 0x80 : 0) | pt),
               uint8_t(seq >> 8),
               uint8_t(seq),
               uint8_t(ts >> 24),
               uint8_t(ts >> 16),
               uint8_t(ts >> 8),
               uint8_t(ts),
               0x11,
               0x22,
               0x33,
               0x44};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

int input(RtpDepacketizer& d, const Bytes& p) {
    return d.InputPacket(p.data(), static_cast<int>(p.size()));
}

Bytes frame_bytes(const std::shared_ptr<PacketData>& f) {
    return Bytes(f->data, f->data + f->length);
}
}  // namespace

// A lookup that finds nothing gives -1, as the name "H264" and payload type 97 do here.
TEST(RtpPayloadTable, LookUps) {
    EXPECT_EQ(rtp_payload_type_of_codec(kRtpCodecH265), 98);
    EXPECT_EQ(rtp_payload_type_of_name("opus"), 103);
    EXPECT_EQ(rtp_payload_type_of_name("H264"), -1);
    EXPECT_EQ(rtp_codec_of_payload_type(8), kRtpCodecPcma);
    EXPECT_EQ(rtp_codec_of_payload_type(97), -1);
}

TEST(RtpPacketizer, H264UnitSizesAroundTheFragmentLimit) {
    struct Case {
        size_t nal_size;
        std::vector<int> lengths;  // packet lengths
    };
    // A unit of up to 1419 bytes goes out whole behind the 12-byte header: 1419 + 12 = 1431. From
    // 1420 on it is split. The NAL header byte is not sent as data but rebuilt from the two FU-A
    // bytes, so 3000 leaves 2999 = 1418 + 1418 + 163, each with 12 + 2 bytes in front.
    const Case cases[] = {
        {3000, {1418 + 14, 1418 + 14, 163 + 14}},
        {1419, {1431}},
        {1420, {1418 + 14, 1 + 14}},
        {10, {22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nal_size);
        // A new packetizer for each case makes the sequence numbers start at 1 again.
        RtpPacketizer p;
        p.SetPayloadType(96);
        Capture cap(p);
        const Bytes frame = rtp_annexb({nal(0x65, c.nal_size)});
        ASSERT_EQ(p.SendFrame(frame.data(), static_cast<int>(frame.size())), 0);
        ASSERT_EQ(cap.packets.size(), c.lengths.size());
        for (size_t i = 0; i < c.lengths.size(); ++i) {
            const RtpSent& s = cap.packets[i];
            EXPECT_EQ(static_cast<int>(s.bytes.size()), c.lengths[i]);
            EXPECT_EQ(s.kind, kRtpKindH264);
            EXPECT_EQ(s.sequence(), i + 1);
            EXPECT_EQ(s.marker(), i + 1 == c.lengths.size());
            if (c.lengths.size() > 1) {
                // The FU indicator keeps the top three bits of the unit's header and puts type 28
                // in the rest: 0x60 | 28 = 0x7C. The next byte carries the start bit 0x80, the end
                // bit 0x40 and the original type 5.
                EXPECT_EQ(s.bytes[12], (0x65 & 0xE0) | 28);
                EXPECT_EQ(s.bytes[13] & 0x80, i == 0 ? 0x80 : 0);
                EXPECT_EQ(s.bytes[13] & 0x40, i + 1 == c.lengths.size() ? 0x40 : 0);
                EXPECT_EQ(s.bytes[13] & 0x1F, 5);
            }
        }
    }
}

TEST(RtpPacketizer, H265FragmentsCarryTwoHeaderBytesAndFuType49) {
    RtpPacketizer p;
    p.SetCodec(kRtpCodecH265);
    EXPECT_EQ(p.payload_type(), 98);
    Capture cap(p);
    Bytes n = nal(0x26, 3000);  // IDR_W_RADL (19)
    // The H.265 header is two bytes long, so the filler nal() put in the second one is replaced by
    // layer 0, temporal id plus one = 1.
    n[1] = 0x01;
    const Bytes frame = rtp_annexb({n});
    p.SendFrame(frame.data(), static_cast<int>(frame.size()));
    ASSERT_EQ(cap.packets.size(), 3u);
    EXPECT_EQ(cap.packets[0].bytes.size(), 1417u + 15);
    // Both header bytes are left out of the data: 3000 - 2 = 2998 = 1417 + 1417 + 164. Each packet
    // adds 12 RTP bytes, two payload header bytes and one FU header byte, so the last is 179 bytes
    // long.
    EXPECT_EQ(cap.packets[2].bytes.size(), 2998u - 2 * 1417 + 15);
    // The H.265 type sits in bits 1 to 6, so type 49 appears as 49 << 1 = 0x62; the mask 0x81
    // keeps the bits around it from the original header.
    EXPECT_EQ(cap.packets[0].bytes[12], (0x26 & 0x81) | 0x62);
    EXPECT_EQ(cap.packets[0].bytes[13], 0x01);
    EXPECT_EQ(cap.packets[0].bytes[14], 0x80 | 19);
    EXPECT_EQ(cap.packets[2].bytes[14], 0x40 | 19);
    EXPECT_EQ(cap.packets[2].kind, kRtpKindH265);
}

TEST(RtpPacketizer, HeaderFieldsSsrcCounterAndTimestamps) {
    RtpPacketizer first, second;
    EXPECT_EQ(second.ssrc(), first.ssrc() + 1);
    first.SetPayloadType(96);
    first.SetTimestampIncrement(3000);
    Capture cap(first);
    // Two units in one frame give two packets with the same timestamp, and only the last has the
    // marker. The increment applies per frame, so the second SendFrame stamps 3000 while the
    // sequence runs on to 4.
    const Bytes frame = rtp_annexb({nal(0x67, 20), nal(0x68, 5)}, true);
    first.SendFrame(frame.data(), static_cast<int>(frame.size()));
    first.SendFrame(frame.data(), static_cast<int>(frame.size()));
    ASSERT_EQ(cap.packets.size(), 4u);
    EXPECT_EQ(cap.packets[0].bytes[0], 0x80);
    EXPECT_EQ(cap.packets[0].bytes[1] & 0x7F, 96);
    EXPECT_FALSE(cap.packets[0].marker());
    EXPECT_TRUE(cap.packets[1].marker());
    EXPECT_EQ(cap.packets[0].bytes.size(), 32u);  // the zero before the next 00 00 01 is not sent
    EXPECT_EQ(cap.packets[1].timestamp(), 0u);
    EXPECT_EQ(cap.packets[2].timestamp(), 3000u);
    EXPECT_EQ(cap.packets[3].sequence(), 4);
    EXPECT_EQ(cap.packets[3].ssrc(), first.ssrc());
    EXPECT_EQ(first.SendFrame(nullptr, 5), -1);
    EXPECT_EQ(first.SendFrame(frame.data(), 0), -1);
}

TEST(RtpPacketizer, ProcessWideSsrcCounterStartsAt0x60000000) {
    // ctest runs each case in a process of its own, where these are the first packetizers.
    RtpPacketizer first;
    RtpPacketizer second;
    if (first.ssrc() != 0x60000000u) GTEST_SKIP() << "other packetizers came first in this run";
    EXPECT_EQ(second.ssrc(), 0x60000001u);
}

TEST(RtpPacketizer, AudioFramesOnePacketEachAndOversizeRefused) {
    RtpPacketizer p;
    p.SetPayloadType(103);
    Capture cap(p);
    // 1488 + 12 header bytes fill a packet of 1500. Audio is not fragmented: one byte more is
    // refused and nothing is sent.
    const Bytes frame(1488, 0x42), too_big(1489, 0x42);
    EXPECT_EQ(p.SendFrame(frame.data(), 1488), 0);
    ASSERT_EQ(cap.packets.size(), 1u);
    EXPECT_EQ(cap.packets[0].bytes.size(), 1500u);
    EXPECT_EQ(cap.packets[0].kind, kRtpKindAudio);
    EXPECT_TRUE(cap.packets[0].marker());
    EXPECT_EQ(cap.packets[0].sequence(), 1);
    EXPECT_EQ(p.SendFrame(too_big.data(), 1489), -1);
    EXPECT_EQ(cap.packets.size(), 1u);
}

TEST(RtpDepacketizer, PayloadTypeAndSsrcLockAtTheFirstPacket) {
    RtpDepacketizer d;
    Bytes h265 = nal(0x02, 10);  // TRAIL_R
    h265[1] = 0x01;
    ASSERT_EQ(input(d, rtp(98, 1, 100, true, h265)), 0);
    EXPECT_EQ(d.payload_type(), 98);
    EXPECT_EQ(d.codec_id(), kRtpCodecH265);
    EXPECT_EQ(d.ssrc(), 0x11223344u);
    // Says 96, read as H.265: an H.264 FU-A indicator (type 28) is an H.265 type-14 unit.
    ASSERT_EQ(input(d, rtp(96, 2, 200, true, Bytes{0x1C, 0x01, 0x85, 0x33})), 0);
    std::shared_ptr<PacketData> f;
    ASSERT_EQ(d.PopFrame(f), 0);
    ASSERT_EQ(d.PopFrame(f), 0);
    // The first pop returned the 98 packet's unit; this is the second, kept whole behind a start
    // code. Read as H.264 it would have been taken for a fragment and its first two bytes replaced
    // by a rebuilt header.
    EXPECT_EQ(frame_bytes(f), (Bytes{0, 0, 0, 1, 0x1C, 0x01, 0x85, 0x33}));
    EXPECT_EQ(d.PopFrame(f), -1);
    EXPECT_EQ(d.InputPacket(nullptr, 20), -1);
    EXPECT_EQ(input(d, Bytes(11, 0x80)), -1);
}

TEST(RtpDepacketizer, ParameterSetsNeedAnSpsBeforeThePps) {
    RtpDepacketizer d;
    std::shared_ptr<PacketData> block;
    input(d, rtp(96, 1, 0, true, nal(0x68, 4)));
    EXPECT_EQ(d.GetParameterSets(block), -1);
    input(d, rtp(96, 2, 0, false, nal(0x67, 12)));
    // Still -1 although a PPS has already arrived: one that came before the SPS does not count,
    // and another must follow.
    EXPECT_EQ(d.GetParameterSets(block), -1);
    input(d, rtp(96, 3, 0, true, nal(0x68, 4)));
    ASSERT_EQ(d.GetParameterSets(block), 0);
    EXPECT_EQ(frame_bytes(block), rtp_annexb({nal(0x67, 12), nal(0x68, 4)}));
    EXPECT_TRUE(block->complete);
    // The block starts with the SPS, whose type is 0x67 & 0x1F = 7.
    EXPECT_EQ(block->nal_type, 7u);
}

TEST(RtpDepacketizer, FuAStartAndEndMakeOneFrame) {
    RtpDepacketizer d;
    // 0x7C is the FU-A indicator and 0x85 the start bit with type 5. The unit's header is rebuilt
    // from both: (0x7C & 0xE0) | 5 = 0x65, an IDR slice, hence key_frame below.
    input(d, rtp(96, 1, 90, false, Bytes{0x7C, 0x85, 1, 2, 3}));
    std::shared_ptr<PacketData> f;
    EXPECT_EQ(d.PopFrame(f), -1);  // not complete yet
    input(d, rtp(96, 2, 90, true, Bytes{0x7C, 0x45, 4, 5}));
    ASSERT_EQ(d.PopFrame(f), 0);
    EXPECT_EQ(frame_bytes(f), (Bytes{0, 0, 0, 1, 0x65, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(f->key_frame);
    EXPECT_EQ(f->timestamp, 90u);
    EXPECT_EQ(f->nal_type, 5u);
}

TEST(RtpDepacketizer, FragmentAfterALostStartLeavesTheCompleteFrameAlone) {
    RtpDepacketizer d;
    input(d, rtp(96, 1, 90, true, nal(0x41, 6)));
    // Sequence 2 is missing. The three 9s must neither be appended to the finished frame before
    // them nor form a frame of their own.
    input(d, rtp(96, 3, 180, true, Bytes{0x5C, 0x41, 9, 9, 9}));  // end fragment, start lost
    std::shared_ptr<PacketData> f;
    ASSERT_EQ(d.PopFrame(f), 0);
    EXPECT_EQ(frame_bytes(f), rtp_annexb({nal(0x41, 6)}));
    EXPECT_EQ(d.PopFrame(f), -1);
}

TEST(RtpDepacketizer, CsrcExtensionAndPaddingAreSkippedAndShortPacketsRefused) {
    struct Case {
        const char* what;
        Bytes packet;
        int result;
        Bytes frame;  // empty: no frame
    };
    // 0x81 announces one CSRC, so four bytes lie between the header and the unit.
    Bytes with_csrc = rtp(96, 1, 0, true, Bytes{0xAA, 0xBB, 0xCC, 0xDD, 0x41, 7, 8}, 0x81);
    // 0x90 sets the extension bit. The length field 1 counts 32-bit words after the 4-byte
    // extension header, so 4 + 4 bytes are skipped.
    Bytes with_ext =
        rtp(96, 1, 0, true, Bytes{0xBE, 0xDE, 0x00, 0x01, 1, 2, 3, 4, 0x41, 7, 8}, 0x90);
    // 0xA0 sets the padding bit. The last byte, 3, counts itself, so 0, 0, 3 are cut off.
    Bytes with_pad = rtp(96, 1, 0, true, Bytes{0x41, 7, 8, 0, 0, 3}, 0xA0);
    // Result and frame are checked apart, because a packet can be accepted and still give no
    // frame: a bare header, or an FU-A with no data after its two bytes. A header that promises
    // more than the packet holds gives -1, such as an extension of 9 words (36 bytes) with one
    // byte left.
    const Case cases[] = {
        {"csrc", with_csrc, 0, {0, 0, 0, 1, 0x41, 7, 8}},
        {"extension", with_ext, 0, {0, 0, 0, 1, 0x41, 7, 8}},
        {"padding", with_pad, 0, {0, 0, 0, 1, 0x41, 7, 8}},
        {"12 bytes", rtp(96, 1, 0, true, {}), 0, {}},
        {"13 bytes with csrc", rtp(96, 1, 0, true, Bytes{0x41}, 0x81), -1, {}},
        {"extension beyond",
         rtp(96, 1, 0, true, Bytes{0xBE, 0xDE, 0x00, 0x09, 0x41}, 0x90),
         -1,
         {}},
        {"padding beyond", rtp(96, 1, 0, true, Bytes{0x41, 40}, 0xA0), -1, {}},
        {"short FU-A", rtp(96, 1, 0, true, Bytes{0x7C, 0x85}), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RtpDepacketizer d;
        EXPECT_EQ(input(d, c.packet), c.result);
        std::shared_ptr<PacketData> f;
        if (c.frame.empty()) {
            EXPECT_EQ(d.PopFrame(f), -1);
        } else {
            ASSERT_EQ(d.PopFrame(f), 0);
            EXPECT_EQ(frame_bytes(f), c.frame);
        }
    }
}

TEST(RtpDepacketizer, AudioPayloadBecomesOneFrameWithoutStartCode) {
    RtpDepacketizer d;
    // The marker is off, yet the frame is ready at once: audio does not wait for an end of frame.
    input(d, rtp(0, 1, 160, false, Bytes{1, 2, 3}));
    std::shared_ptr<PacketData> f;
    ASSERT_EQ(d.PopFrame(f), 0);
    EXPECT_EQ(frame_bytes(f), (Bytes{1, 2, 3}));
    EXPECT_EQ(f->codec_id, kRtpCodecPcmu);
}

namespace {
// Every access unit through a packetizer and a depacketizer comes back with the same NAL units
// (each behind 00 00 00 01); the encoders write 4-byte start codes, so the bytes are the same.
void round_trip(const std::vector<outputs_test::Unit>& units, int payload_type) {
    ASSERT_FALSE(units.empty());
    RtpPacketizer p;
    p.SetPayloadType(payload_type);
    p.SetTimestampIncrement(3000);
    RtpDepacketizer d;
    // Packets go straight from the packetizer into the depacketizer, so a PopFrame right after
    // SendFrame must find the whole unit. InputPacket's result is dropped here; a refused packet
    // shows up as a missing or different frame.
    p.SetSendCallback([&](int, const uint8_t* data, int length) { d.InputPacket(data, length); });
    for (size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& unit = units[i];
        ASSERT_EQ(p.SendFrame(unit.data(), static_cast<int>(unit.size())), 0);
        std::shared_ptr<PacketData> f;
        ASSERT_EQ(d.PopFrame(f), 0);
        outputs_test::Unit expected;
        for (const auto& n : outputs_test::split_nal_units(unit)) {
            expected.insert(expected.end(), {0, 0, 0, 1});
            expected.insert(expected.end(), n.begin(), n.end());
        }
        EXPECT_EQ(frame_bytes(f), expected);
        EXPECT_EQ(f->timestamp, 3000u * i);
        // One access unit must give exactly one frame, however many NAL units or fragments it was
        // sent as.
        EXPECT_EQ(d.PopFrame(f), -1);
    }
    std::shared_ptr<PacketData> block;
    // Succeeds only if an SPS and a following PPS were seen somewhere in the stream.
    EXPECT_EQ(d.GetParameterSets(block), 0);
}
}  // namespace

TEST(RtpRoundTrip, LibX264UnitsComeBackByteIdentical) {
    const auto units = testing_support::make_h264_units(640, 360, 30, 10, 5);
    round_trip(units, 96);
    // Big units must have gone through FU-A.
    size_t biggest = 0;
    for (const auto& u : units)
        biggest = std::max(biggest, u.size());
    EXPECT_GT(biggest, 1420u);
}

TEST(RtpRoundTrip, LibX265UnitsComeBackByteIdentical) {
    const auto units = outputs_test::make_h265_units(640, 360, AVRational{30, 1}, 6);
    // Payload type 98 alone selects H.265 on both sides: the packetizer gets it from
    // SetPayloadType, the depacketizer locks onto it at the first packet.
    round_trip(units, 98);
}
