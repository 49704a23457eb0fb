/*
 * Converts frames between their 8 bytes and their hex text, and computes the sums that guard
 * frames and payloads. Encoding sets the sum first, while decoding keeps the received one, so a
 * reader must call frame_sum_ok afterwards.
 */
#include "common/link_frame.h"

namespace {

// There is no failure result: a wrong character reads as 0, so only the sum can reveal it.
int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

constexpr char kFrameHexDigits[] = "0123456789abcdef";

}  // namespace

// Each byte is widened before its shift, since d3 << 24 could overflow an int. Data 01 02 00 00
// gives 0x0201 = 513.
uint32_t LinkFrame::data_word() const {
    return static_cast<uint32_t>(d0) | static_cast<uint32_t>(d1) << 8 |
           static_cast<uint32_t>(d2) << 16 | static_cast<uint32_t>(d3) << 24;
}

void frame_answer_header(LinkFrame& answer, const LinkFrame& request) {
    answer.cmd = request.cmd;
    answer.d0 = request.d0;
    answer.d1 = request.d1;
    answer.d2 = request.d2;
    answer.d3 = request.d3;
}

// Indexing from `addr` relies on the eight one-byte members lying in order without gaps.
uint8_t frame_sum(const LinkFrame& frame) {
    const uint8_t* b = frame.bytes();
    unsigned sum = 0;
    for (int i = 0; i < 7; ++i)
        sum += b[i];
    return static_cast<uint8_t>(sum);
}

void frame_sum_set(LinkFrame& frame) {
    frame.sum = frame_sum(frame);
}

bool frame_sum_ok(const LinkFrame& frame) {
    return frame.sum == frame_sum(frame);
}

uint8_t hex_pair_to_byte(char high, char low) {
    return static_cast<uint8_t>(hex_digit_value(high) << 4 | hex_digit_value(low));
}

void frame_hex_encode(LinkFrame& frame, char* text) {
    frame_sum_set(frame);
    const uint8_t* b = frame.bytes();
    for (int i = 0; i < 8; ++i) {
        text[2 + 2 * i] = kFrameHexDigits[b[i] >> 4];
        text[3 + 2 * i] = kFrameHexDigits[b[i] & 0x0F];
    }
}

void frame_hex_decode(const char* text, LinkFrame& frame) {
    uint8_t* b = frame.bytes();
    for (int i = 0; i < 8; ++i)
        b[i] = hex_pair_to_byte(text[2 + 2 * i], text[3 + 2 * i]);
}

// Fills all 19 places and adds no terminator, so send it by size, not as a C string.
LinkFrameText frame_text(LinkFrame& frame, char kind) {
    LinkFrameText text{};
    text[0] = '<';
    text[1] = kind;
    frame_hex_encode(frame, text.data());
    text[18] = '>';
    return text;
}

uint8_t sum_of_bytes(const uint8_t* bytes, size_t count) {
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += bytes[i];
    return static_cast<uint8_t>(sum);
}

void payload_checksum(uint8_t* payload, size_t length) {
    if (!payload || length == 0) return;
    payload[length - 1] = sum_of_bytes(payload, length - 1);
}

// A single byte passes only when it is 0, the sum of nothing.
bool payload_checksum_ok(const uint8_t* payload, size_t length) {
    return payload && length > 0 && payload[length - 1] == sum_of_bytes(payload, length - 1);
}
