/*
 * Holds what both RTP directions share: the table linking codec names, codec ids and payload
 * types, the growing byte buffer of a frame, the start code search and some byte helpers. Lookups
 * return the first matching row, or -1 when there is none.
 */
#include "mediacore/outputs/rtp/rtp_payload.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
struct PayloadRow {
    const char* name;
    int codec_id;
    int payload_type;
};
constexpr PayloadRow kPayloadTable[] = {
    {"pcmu", kRtpCodecPcmu, kRtpPtPcmu}, {"pcma", kRtpCodecPcma, kRtpPtPcma},
    {"opus", kRtpCodecOpus, kRtpPtOpus}, {"h264", kRtpCodecH264, kRtpPtH264},
    {"h265", kRtpCodecH265, kRtpPtH265},
};
}  // namespace

int rtp_payload_type_of_codec(int codec_id) {
    for (const PayloadRow& row : kPayloadTable)
        if (row.codec_id == codec_id) return row.payload_type;
    return -1;
}

int rtp_payload_type_of_name(const char* name) {
    if (!name) return -1;
    for (const PayloadRow& row : kPayloadTable)
        if (std::strcmp(row.name, name) == 0) return row.payload_type;
    return -1;
}

int rtp_codec_of_payload_type(int payload_type) {
    for (const PayloadRow& row : kPayloadTable)
        if (row.payload_type == payload_type) return row.codec_id;
    return -1;
}

PacketData::~PacketData() {
    std::free(data);
}

bool PacketData::Append(const uint8_t* bytes, size_t size) {
    if (size == 0) return true;
    const size_t old = static_cast<size_t>(length);
    // The length is kept in an int32_t, so the sum must stay within its range.
    if (old + size > 0x7FFFFFFF) return false;
    auto* grown = static_cast<uint8_t*>(std::realloc(data, old + size));
    // A failed realloc leaves the old block alone, so data and length still describe the earlier
    // bytes.
    if (!grown) return false;
    std::memcpy(grown + old, bytes, size);
    data = grown;
    length = static_cast<int32_t>(old + size);
    return true;
}

size_t rtp_find_start_code(const uint8_t* data, size_t size, size_t from) {
    // Needs one byte behind the three of the code. In 00 00 00 01 67 the match is at 1, not 0;
    // size means none was found.
    for (size_t i = from; i + 3 < size; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
    return size;
}

void rtp_hex_dump(const uint8_t* data, size_t size, size_t count) {
    char line[1025];
    size_t used = 0;
    line[0] = '\0';
    const size_t n = count < size ? count : size;
    // Each byte prints as five characters, so the line stops after 204 bytes (1020 characters).
    for (size_t i = 0; i < n && used + 5 <= 1024; ++i)
        used +=
            static_cast<size_t>(std::snprintf(line + used, sizeof line - used, "0x%02x ", data[i]));
    std::printf("szBuf=%s", line);
}

void rtp_put_double_be(uint8_t* out, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    // Shifting makes the order independent of the host: 1.0 is written as 3F F0 and six zero
    // bytes.
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
}

uint64_t rtp_swap64(uint64_t v) {
    return __builtin_bswap64(v);
}
