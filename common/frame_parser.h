// The 19-character frame text parsed one byte at a time.
//
// Every framed link reads the same text ("<" + start letter + 16 hex digits + ">"); only the start
// letter differs with the direction ('T' for commands, 'F' for answers). A '<' restarts the parser
// wherever it comes, even as the 19th character; anything outside a frame is skipped. The 19th
// character always completes the frame: its bytes are decoded whatever it is, and the result says
// whether it was the closing '>' and whether the sum held. What a fault costs (an error answer, a
// count, silence) is each user's own business.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/link_frame.h"

enum class FrameParse : uint8_t {
    Pending,  // the byte was taken; no frame completed
    Frame,    // a frame with its closing '>' and a right sum
    BadEnd,   // the 19th character was not '>' (the sum is not looked at)
    BadSum,   // closed by '>' but the sum byte is wrong
};

struct FrameParser {
    char start = 'T';   // the second character of the frames wanted
    uint8_t state = 0;  // 0 outside a frame, 1 after '<', 2 in the digits, 3 waiting for the end
    uint8_t count = 0;  // characters of the current frame so far
    // The frame's characters; zero-terminated once complete, for logs.
    char text[kLinkFrameTextSize + 1] = {};
};

// Back to outside a frame; the start letter stays.
void frame_parser_reset(FrameParser& parser);

// The frame a parser inside a frame has begun, as far as its digits came (missing digits count as
// 0): what a frame given up before its end is answered for.
LinkFrame frame_parser_begun(const FrameParser& parser);

// The first frame with start letter `start` that `bytes` begin, whole or cut (as far as it came);
// false when they begin none.
bool frame_parser_first(const uint8_t* bytes, size_t length, char start, LinkFrame& frame);

// Takes one byte. On any result but Pending the frame's 8 bytes (as the hex digits give them,
// non-hex digits counting as 0) are in `frame` and its text in parser.text.
FrameParse frame_parser_feed(FrameParser& parser, uint8_t byte, LinkFrame& frame);
