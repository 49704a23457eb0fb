// The 8-byte frame of every framed link and its 19-character text form.
//
// Text: "<T" (commanding side) or "<F" (answering side), the 8 bytes as 16 lower-case hex digits,
// high nibble first, bytes 0 to 7, then ">". No terminator, no line end. A payload of raw bytes
// may follow; its last byte is the sum of the bytes before it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct LinkFrame {
    uint8_t addr;    // link index on the serial board links, else 0
    uint8_t serial;  // per-port counter; an answer carries the serial of the frame it answers
    uint8_t cmd;
    uint8_t d0;  // as a rule the sub-command (the code in E0/E1 frames)
    uint8_t d1;
    uint8_t d2;   // payload length, low byte, where a payload follows
    uint8_t d3;   // payload length, high byte
    uint8_t sum;  // bytes 0-6 added modulo 256

    uint8_t* bytes() { return &addr; }
    const uint8_t* bytes() const { return &addr; }
    // d0 | d1 << 8 | d2 << 16 | d3 << 24
    uint32_t data_word() const;
};

static_assert(sizeof(LinkFrame) == 8, "a frame is 8 bytes");

constexpr size_t kLinkFrameTextSize = 19;
using LinkFrameText = std::array<char, kLinkFrameTextSize>;

// An answer starts as its request: the command and the four data bytes are copied; the answer's
// address and serial are left to the sender.
void frame_answer_header(LinkFrame& answer, const LinkFrame& request);

// The sum of bytes 0-6 modulo 256.
uint8_t frame_sum(const LinkFrame& frame);
void frame_sum_set(LinkFrame& frame);
bool frame_sum_ok(const LinkFrame& frame);

// One hex digit pair to a byte: '0'-'9', 'a'-'f', 'A'-'F'; any other character counts as 0.
uint8_t hex_pair_to_byte(char high, char low);

// Sets frame.sum, then writes the 8 bytes as 16 lower-case hex digits into text[2..17]; the caller
// has put "<T" or "<F" at 0-1 and ">" at 18.
void frame_hex_encode(LinkFrame& frame, char* text);
// Reads the 16 hex digits at text[2..17] into the 8 bytes (sum taken as it stands).
void frame_hex_decode(const char* text, LinkFrame& frame);

// The whole text of a frame, sum set: kind is 'T' for a command, 'F' for an answer or event.
LinkFrameText frame_text(LinkFrame& frame, char kind);

// The sum of `count` bytes modulo 256.
uint8_t sum_of_bytes(const uint8_t* bytes, size_t count);
// Sets the last byte of a payload to the sum of the bytes before it (0 for one byte).
void payload_checksum(uint8_t* payload, size_t length);
// True when the last byte of a payload of at least one byte is the sum of the bytes before it.
bool payload_checksum_ok(const uint8_t* payload, size_t length);
