/*
 * Builds each RTP packet in one member buffer and passes it to the callback before the next one
 * overwrites it. Video is split at its start codes, and a unit too long for one packet is cut into
 * fragments; an audio frame goes out as a single packet. The packets of one frame share a
 * timestamp, which moves on only after the frame. The payload type chooses the path, so it or the
 * codec has to be set before sending.
 */
#include "mediacore/outputs/rtp/rtp_packetizer.h"

#include <atomic>
#include <cstring>

namespace {
// Atomic because packetizers may be constructed on several threads and each takes its own number.
std::atomic<uint32_t> next_ssrc{0x60000000u};

void put_be16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
void put_be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

constexpr int kFuH264Type = 28;
constexpr int kFuH265Type = 49;
}  // namespace

RtpPacketizer::RtpPacketizer() : ssrc_(next_ssrc.fetch_add(1)) {}

void RtpPacketizer::SetPayloadType(int payload_type) {
    payload_type_ = payload_type;
    codec_id_ = rtp_codec_of_payload_type(payload_type);
}

void RtpPacketizer::SetCodec(int codec_id) {
    codec_id_ = codec_id;
    payload_type_ = rtp_payload_type_of_codec(codec_id);
}

void RtpPacketizer::PutHeader(bool marker) {
    // The 16-bit counter wraps from 65535 to 0, as RTP expects.
    ++sequence_;
    // Version 2 with no padding, extension or CSRC entries, so the header is the 12 bytes written
    // here.
    packet_[0] = 0x80;
    packet_[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | (payload_type_ & 0x7F));
    put_be16(packet_ + 2, sequence_);
    put_be32(packet_ + 4, timestamp_);
    put_be32(packet_ + 8, ssrc_);
}

void RtpPacketizer::Send(int kind, int length) {
    if (send_) send_(kind, packet_, length);
}

int RtpPacketizer::SendFrame(const uint8_t* data, int length) {
    if (!data || length <= 0) return -1;
    switch (payload_type_) {
        case kRtpPtH264:
            SendNalUnits(data, length, false);
            break;
        case kRtpPtH265:
            SendNalUnits(data, length, true);
            break;
        case kRtpPtPcmu:
        case kRtpPtPcma:
        case kRtpPtOpus:
            // A frame that does not fit one packet is refused rather than written past it.
            if (length > kRtpPacketSize - kRtpHeaderSize) return -1;
            std::memset(packet_, 0, sizeof packet_);
            PutHeader(true);
            std::memcpy(packet_ + kRtpHeaderSize, data, static_cast<size_t>(length));
            Send(kRtpKindAudio, length + kRtpHeaderSize);
            break;
        default:
            break;
    }
    // Also reached for a payload type that sends nothing. A refused frame returns earlier and
    // leaves the timestamp alone.
    timestamp_ += timestamp_increment_;
    return 0;
}

void RtpPacketizer::SendNalUnits(const uint8_t* data, int length, bool h265) {
    const size_t size = static_cast<size_t>(length);
    // Bytes in front of the first start code are not sent. A start code is only found with a byte
    // behind it, so the last unit is never empty and its final packet carries the marker.
    size_t sc = rtp_find_start_code(data, size, 0);
    while (sc < size) {
        const size_t nal = sc + 3;
        size_t next = rtp_find_start_code(data, size, nal);
        const bool last = next >= size;
        size_t end = next;
        // A zero in front of the next 00 00 01 belongs to that separator.
        if (!last && end > nal && data[end - 1] == 0) --end;
        if (end > nal) SendNal(data + nal, static_cast<int>(end - nal), last, h265);
        sc = next;
    }
}

void RtpPacketizer::SendNal(const uint8_t* nal, int size, bool last, bool h265) {
    const int kind = h265 ? kRtpKindH265 : kRtpKindH264;
    if (size < kMaxPayload) {
        PutHeader(last);
        std::memcpy(packet_ + kRtpHeaderSize, nal, static_cast<size_t>(size));
        Send(kind, size + kRtpHeaderSize);
        return;
    }
    const int header_bytes = h265 ? 2 : 1;  // NAL header, not repeated in the fragments
    const int fu_bytes = h265 ? 3 : 2;      // payload header(s) and FU header
    // With 1420 bytes in all, 1418 remain for H.264 and 1417 for H.265. An H.264 unit of 3000
    // bytes has 2999 behind its header and goes out as 1418, 1418 and 163.
    const int chunk = kMaxPayload - fu_bytes;
    const uint8_t type =
        h265 ? static_cast<uint8_t>((nal[0] >> 1) & 0x3F) : static_cast<uint8_t>(nal[0] & 0x1F);
    int pos = header_bytes;
    while (pos < size) {
        const int n = size - pos > chunk ? chunk : size - pos;
        const bool first = pos == header_bytes;
        const bool end = pos + n >= size;
        PutHeader(end && last);
        uint8_t* p = packet_ + kRtpHeaderSize;
        if (h265) {
            p[0] = static_cast<uint8_t>((nal[0] & 0x81) | (kFuH265Type << 1));
            p[1] = nal[1];
        } else {
            p[0] = static_cast<uint8_t>((nal[0] & 0xE0) | kFuH264Type);
        }
        // For an IDR slice (type 5) in three fragments this byte is 85, 05, 45. A unit that gets
        // here always needs at least two, so start and end never meet in one packet.
        p[fu_bytes - 1] = static_cast<uint8_t>((first ? 0x80 : 0) | (end ? 0x40 : 0) | type);
        std::memcpy(p + fu_bytes, nal + pos, static_cast<size_t>(n));
        Send(kind, n + fu_bytes + kRtpHeaderSize);
        pos += n;
    }
}
