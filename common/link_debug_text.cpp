/*
 * Writes bytes and a frame's data as hex into buffers the caller provides, and reports a wrong
 * frame sum on the console.
 */
#include "common/link_debug_text.h"

#include <cstdio>

namespace {
constexpr char kHexDigits[] = "0123456789abcdef";
}  // namespace

void byte_to_hex(uint8_t byte, char* text) {
    text[0] = kHexDigits[byte >> 4];
    text[1] = kHexDigits[byte & 0x0F];
}

// d0 comes first: 01, ab, 00, ff give "01ab00ff", unlike data_word, where d0 is the lowest byte.
size_t frame_data_hex_write(const LinkFrame& frame, char* text) {
    const uint8_t data[4] = {frame.d0, frame.d1, frame.d2, frame.d3};
    for (int i = 0; i < 4; ++i)
        byte_to_hex(data[i], text + 2 * i);
    text[8] = '\r';
    text[9] = '\n';
    text[kFrameDataHexSize] = '\0';
    return kFrameDataHexSize;
}

bool frame_checksum_check(const LinkFrame& frame) {
    if (frame_sum_ok(frame)) return true;
    std::printf("checksum=%d\r\n", frame_sum(frame));
    return false;
}
