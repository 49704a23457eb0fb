// RTP payload table, the reassembled frame record and small byte helpers shared by the RTP
// packetizer and depacketizer. The table is constant; the helpers are pure functions.
#pragma once

#include <cstddef>
#include <cstdint>

enum RtpCodecId : int {
    kRtpCodecPcmu = 0,
    kRtpCodecPcma = 1,
    kRtpCodecH264 = 6,
    kRtpCodecOpus = 7,
    kRtpCodecH265 = 9
};
enum RtpPayloadType : int {
    kRtpPtPcmu = 0,
    kRtpPtPcma = 8,
    kRtpPtH264 = 96,
    kRtpPtH265 = 98,
    kRtpPtOpus = 103
};
// Kind handed to the send callback.
enum RtpSendKind : int { kRtpKindAudio = 0, kRtpKindH264 = 1, kRtpKindH265 = 2 };

constexpr int kRtpHeaderSize = 12;
constexpr int kRtpPacketSize = 1500;

// -1 when no row matches.
int rtp_payload_type_of_codec(int codec_id);
int rtp_payload_type_of_name(const char* name);  // exact, case-sensitive
int rtp_codec_of_payload_type(int payload_type);

// One reassembled frame or the parameter-set block.
struct PacketData {
    PacketData() = default;
    ~PacketData();
    PacketData(const PacketData&) = delete;
    PacketData& operator=(const PacketData&) = delete;

    // Grows the buffer by `size` bytes; false when memory runs out (nothing changes then).
    bool Append(const uint8_t* bytes, size_t size);

    int32_t codec_id = -1;
    uint8_t* data = nullptr;
    int32_t length = 0;
    uint32_t timestamp = 0;
    uint32_t nal_type = 0;
    uint8_t complete = 0;
    uint8_t key_frame = 0;
};

// Position of the first 00 00 01 at or after `from` that has at least one byte behind it, or
// `size` when there is none.
size_t rtp_find_start_code(const uint8_t* data, size_t size, size_t from);
// Prints up to `count` bytes as "0x%02x " in one line of at most 1024 characters (longer input is
// cut there), behind "szBuf=", without a line end.
void rtp_hex_dump(const uint8_t* data, size_t size, size_t count);
// AMF0 number form: the double's IEEE 754 bytes, big-endian.
void rtp_put_double_be(uint8_t* out, double value);
uint64_t rtp_swap64(uint64_t value);
