// Small text helpers of the framed link for tools and console traces: a frame's four data bytes as
// hex, one byte as hex, and the frame checksum test that reports a mismatch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/link_frame.h"

// Writes one byte as two lower-case hex digits into text[0..1] (no terminator).
void byte_to_hex(uint8_t byte, char* text);

constexpr size_t kFrameDataHexSize = 10;  // 8 hex digits, CR, LF
// Writes d0-d3 as 8 lower-case hex digits followed by CR LF into text[0..9] and a 0 after them
// (the buffer takes kFrameDataHexSize + 1 bytes). Returns kFrameDataHexSize.
size_t frame_data_hex_write(const LinkFrame& frame, char* text);

// True when the frame's sum byte is right; on a mismatch prints "checksum=%d\r\n" with the
// computed sum and answers false.
bool frame_checksum_check(const LinkFrame& frame);
