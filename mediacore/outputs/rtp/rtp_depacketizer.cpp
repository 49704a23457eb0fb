/*
 * Turns RTP packets into access units with start codes, or into audio frames, that a consumer pops
 * in arrival order. Each packet is checked and cut down to its payload, then handed to the reader
 * for its codec. The video readers add to the newest frame in the queue until a packet with the
 * marker bit closes it; an audio payload is a complete frame at once. Video parameter sets are
 * also gathered in a block of their own. The readers take the mutex and the helpers below them
 * rely on it being held, since a std::mutex must not be locked twice by one thread.
 */
#include "mediacore/outputs/rtp/rtp_depacketizer.h"

#include <cstdio>

namespace {
constexpr uint8_t kStartCode[] = {0x00, 0x00, 0x00, 0x01};

// The bytes are widened to uint32_t before the shift; as plain int, a first byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

bool h265_irap(uint32_t type) {
    return type >= 16 && type <= 21;
}

// The payload of an RTP packet (RFC 3550 5.1, 5.3.1): behind the CSRC list and the header
// extension, before the padding. False when the lengths do not fit the packet.
bool payload_of(const uint8_t* p, int length, int* offset, int* size) {
    if (length < 12) return false;
    // The low four bits count the CSRC entries of four bytes each, so 0x82 puts the payload at 12
    // + 8 = 20.
    int pos = 12 + 4 * (p[0] & 0x0F);
    if (pos > length) return false;
    if (p[0] & 0x10) {
        if (pos + 4 > length) return false;
        // The extension's length field counts 32-bit words behind its own four-byte header: a
        // field of 2 moves pos on by 4 + 8 = 12.
        pos += 4 + 4 * ((p[pos + 2] << 8) | p[pos + 3]);
        if (pos > length) return false;
    }
    int end = length;
    if (p[0] & 0x20) {
        // The last byte of the packet counts the padding bytes, itself included, so 0 is invalid.
        // Padding that fills the whole payload is accepted and leaves a size of 0.
        const int padding = p[length - 1];
        if (padding == 0 || padding > end - pos) return false;
        end -= padding;
    }
    *offset = pos;
    *size = end - pos;
    return true;
}
}  // namespace

int RtpDepacketizer::InputPacket(const uint8_t* packet, int length) {
    return Input(packet, length, Reader::ByPayloadType);
}

int RtpDepacketizer::InputPacketAs(const uint8_t* packet, int length, int format) {
    const Reader reader = format == 0 ? Reader::H264 : format == 1 ? Reader::H265 : Reader::Drop;
    return Input(packet, length, reader);
}

int RtpDepacketizer::Input(const uint8_t* p, int length, Reader reader) {
    if (!p || length < kRtpHeaderSize) return -1;
    int offset = 0, size = 0;
    if (!payload_of(p, length, &offset, &size)) return -1;
    const bool marker = (p[1] & 0x80) != 0;
    const uint32_t timestamp = be32(p + 4);
    // Runs before the check for an empty payload, so even a packet that carries nothing fixes the
    // type, SSRC and codec. Later packets are not compared with these values.
    if (!locked_) {
        m_payloadType = p[1] & 0x7F;
        ssrc_ = be32(p + 8);
        codec_id_ = rtp_codec_of_payload_type(m_payloadType);
        locked_ = true;
    }
    std::printf("m_payloadType =%d", m_payloadType);
    if (size <= 0) return 0;  // nothing to carry
    const uint8_t* payload = p + offset;
    if (reader == Reader::ByPayloadType) {
        switch (m_payloadType) {
            case kRtpPtH264:
                reader = Reader::H264;
                break;
            case kRtpPtH265:
                reader = Reader::H265;
                break;
            case kRtpPtPcmu:
            case kRtpPtPcma:
            case kRtpPtOpus:
                ReadAudio(payload, size, timestamp);
                return 0;
            default:
                return 0;
        }
    }
    if (reader == Reader::H264) ReadH264(payload, size, timestamp, marker);
    if (reader == Reader::H265) ReadH265(payload, size, timestamp, marker);
    return 0;
}

int RtpDepacketizer::PopFrame(std::shared_ptr<PacketData>& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the front is looked at: an unfinished frame there gives -1, which keeps the frames in
    // order.
    if (frames_.empty() || !frames_.front()->complete) return -1;
    frame = frames_.front();
    frames_.pop_front();
    return 0;
}

int RtpDepacketizer::GetParameterSets(std::shared_ptr<PacketData>& block) const {
    if (!parameter_sets_ || !parameter_sets_->complete) return -1;
    block = parameter_sets_;
    return 0;
}

PacketData* RtpDepacketizer::OpenFrame() {
    // Only the last frame in the queue can still grow. The raw pointer returned here stays valid
    // while the queue holds the frame, that is, while the caller keeps the mutex.
    if (frames_.empty() || frames_.back()->complete) return nullptr;
    return frames_.back().get();
}

PacketData* RtpDepacketizer::NewFrame(uint32_t timestamp, uint32_t nal_type) {
    auto frame = std::make_shared<PacketData>();
    frame->codec_id = codec_id_;
    frame->timestamp = timestamp;
    frame->nal_type = nal_type;
    // The start code goes in before the frame is queued, so a failed allocation leaves the queue
    // as it was.
    if (!frame->Append(kStartCode, sizeof kStartCode)) return nullptr;
    frames_.push_back(frame);
    return frame.get();
}

void RtpDepacketizer::ReadAudio(const uint8_t* payload, int size, uint32_t timestamp) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto frame = std::make_shared<PacketData>();
    frame->codec_id = codec_id_;
    frame->timestamp = timestamp;
    if (!frame->Append(payload, static_cast<size_t>(size))) return;
    frame->complete = 1;
    frames_.push_back(frame);
}

void RtpDepacketizer::JoinUnit(const uint8_t* nal, int size, uint32_t timestamp, uint32_t nal_type,
                               bool marker, bool key) {
    PacketData* frame = OpenFrame();
    if (frame) {
        if (!frame->Append(kStartCode, sizeof kStartCode)) return;
    } else {
        frame = NewFrame(timestamp, nal_type);
        if (!frame) return;
    }
    frame->Append(nal, static_cast<size_t>(size));
    // Without the marker the frame stays open and the next unit joins it behind another start
    // code. The frame keeps the timestamp and nal_type of its first unit.
    frame->complete = marker;
    // Set but never cleared here, so one key unit marks the whole frame, whatever units follow it.
    if (key) frame->key_frame = 1;
}

void RtpDepacketizer::JoinFragment(const uint8_t* header, int header_size, const uint8_t* fragment,
                                   int size, bool start, uint32_t timestamp, uint32_t nal_type,
                                   bool marker, bool key) {
    PacketData* frame = OpenFrame();
    // Only the first fragment writes a start code and the rebuilt NAL header. Later ones add bare
    // payload bytes, so the unit ends up as it was before it was cut.
    if (start) {
        if (frame) {
            if (!frame->Append(kStartCode, sizeof kStartCode)) return;
        } else {
            frame = NewFrame(timestamp, nal_type);
            if (!frame) return;
        }
        frame->Append(header, static_cast<size_t>(header_size));
    } else if (!frame) {
        // The start of this unit was lost, or the frame it belongs to is already complete:
        // joining it would corrupt a good frame.
        return;
    }
    frame->Append(fragment, static_cast<size_t>(size));
    frame->complete = marker;
    if (key) frame->key_frame = 1;
}

// Builds one block of start code and unit pairs, for H.264 00 00 00 01 SPS 00 00 00 01 PPS. Only
// the opening type creates it, so a PPS that arrives first is passed over and the block waits for
// an SPS.
void RtpDepacketizer::KeepParameterSet(const uint8_t* nal, int size, uint32_t type, bool h265) {
    const uint32_t first = h265 ? 32 : 7;       // VPS or SPS opens the block
    const uint32_t closing = h265 ? 34 : 8;     // PPS completes it
    // H.264 has no middle unit. Its types are five bits wide, at most 31, so 0xFF matches none.
    const uint32_t middle = h265 ? 33 : 0xFFu;  // SPS in the H.265 block
    if (type == first && !parameter_sets_) {
        auto block = std::make_shared<PacketData>();
        block->codec_id = codec_id_;
        block->nal_type = first;
        if (!block->Append(kStartCode, 4) || !block->Append(nal, static_cast<size_t>(size))) return;
        parameter_sets_ = block;
        std::printf(h265 ? "VPS dataSize:%d\r\n" : "SPS dataSize:%d\r\n", block->length);
        rtp_hex_dump(block->data, static_cast<size_t>(block->length), 8);
        return;
    }
    // A complete block is not written again: parameter sets sent later in the stream leave it
    // unchanged, and callers holding the shared pointer see stable bytes.
    if (!parameter_sets_ || parameter_sets_->complete) return;
    if (type == middle || type == closing) {
        if (!parameter_sets_->Append(kStartCode, 4) ||
            !parameter_sets_->Append(nal, static_cast<size_t>(size)))
            return;
        if (type == closing) parameter_sets_->complete = 1;
        std::printf(type == closing ? "PPS dataSize:%d\r\n" : "SPS dataSize:%d\r\n",
                    parameter_sets_->length);
        rtp_hex_dump(parameter_sets_->data, static_cast<size_t>(parameter_sets_->length),
                     static_cast<size_t>(parameter_sets_->length));
    }
}

void RtpDepacketizer::ReadH264(const uint8_t* payload, int size, uint32_t timestamp, bool marker) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint32_t type = payload[0] & 0x1F;
    if (type >= 1 && type <= 24) {
        // The parameter sets are copied to the block and still joined to the frame, so a popped
        // frame contains them too.
        if (type == 7 || type == 8) KeepParameterSet(payload, size, type, false);
        JoinUnit(payload, size, timestamp, type, marker, type == 5);
        return;
    }
    if (type == 28) {
        if (size < 3) return;  // FU indicator, FU header and at least one byte
        const uint8_t fu = payload[1];
        const uint32_t nal_type = fu & 0x1F;
        // The NAL header is put together from the top three bits of the FU indicator and the type
        // in the FU header: 7C 85 gives 0x60 | 5 = 0x65, an IDR slice, with the start bit set.
        const uint8_t header = static_cast<uint8_t>((payload[0] & 0xE0) | nal_type);
        JoinFragment(&header, 1, payload + 2, size - 2, (fu & 0x80) != 0, timestamp, nal_type,
                     marker, nal_type == 5);
    }
}

void RtpDepacketizer::ReadH265(const uint8_t* payload, int size, uint32_t timestamp, bool marker) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (size < 2) return;  // the two-byte NAL header
    const uint32_t type = (payload[0] >> 1) & 0x3F;
    if (type == 48) return;  // aggregation packets are not split
    if (type == 49) {
        // Two bytes of payload header, the FU header and at least one byte of data.
        if (size < 4) return;
        const uint8_t fu = payload[2];
        const uint32_t nal_type = fu & 0x3F;
        // The type sits in bits 1 to 6 of the first byte, so 0x81 keeps the two bits around it: 62
        // 01 with FU header 93 gives 26 01, type 19. The second byte is taken over unchanged.
        const uint8_t header[2] = {static_cast<uint8_t>((payload[0] & 0x81) | (nal_type << 1)),
                                   payload[1]};
        JoinFragment(header, 2, payload + 3, size - 3, (fu & 0x80) != 0, timestamp, nal_type,
                     marker, h265_irap(nal_type));
        return;
    }
    if (type >= 32 && type <= 34) KeepParameterSet(payload, size, type, true);
    JoinUnit(payload, size, timestamp, type, marker, h265_irap(type));
}
