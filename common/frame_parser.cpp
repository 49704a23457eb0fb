/*
 * Turns a link's bytes into frames, keeping all progress in the caller's FrameParser so that a
 * frame may arrive in any number of pieces. frame_parser_feed moves the state from outside through
 * header and digits to the end, and judges the frame on its last byte. The other functions reset
 * that state or read out a frame that was cut short.
 */
#include "common/frame_parser.h"

namespace {

enum State : uint8_t { kOutside = 0, kHeader = 1, kDigits = 2, kEnd = 3 };

// text[0] is '<', text[1] the start letter and text[2] to text[17] the digits, so the digits are
// in once count reaches 18.
constexpr uint8_t kDigitsEnd = kLinkFrameTextSize - 1;  // the closing mark's position

}  // namespace

void frame_parser_reset(FrameParser& parser) {
    parser.state = kOutside;
    parser.count = 0;
}

LinkFrame frame_parser_begun(const FrameParser& parser) {
    char text[kLinkFrameTextSize];
    // A parser cut after "<T12" gives the digits 12 followed by zeros; outside a frame any old
    // text is ignored.
    for (uint8_t i = 0; i < kLinkFrameTextSize; ++i)
        text[i] = i < parser.count && parser.state != kOutside ? parser.text[i] : '0';
    LinkFrame frame{};
    frame_hex_decode(text, frame);
    return frame;
}

bool frame_parser_first(const uint8_t* bytes, size_t length, char start, LinkFrame& frame) {
    FrameParser parser;
    parser.start = start;
    // A damaged frame ends the search too, so true does not mean that the sum held.
    for (size_t i = 0; i < length; ++i)
        if (frame_parser_feed(parser, bytes[i], frame) != FrameParse::Pending) return true;
    if (parser.state == kOutside) return false;
    frame = frame_parser_begun(parser);
    return true;
}

FrameParse frame_parser_feed(FrameParser& parser, uint8_t byte, LinkFrame& frame) {
    const char c = static_cast<char>(byte);
    if (c == '<') {
        parser.text[0] = c;
        parser.count = 1;
        parser.state = kHeader;
        return FrameParse::Pending;
    }
    switch (parser.state) {
        case kHeader:
            if (c != parser.start) {
                frame_parser_reset(parser);
                return FrameParse::Pending;
            }
            parser.text[parser.count++] = c;
            parser.state = kDigits;
            return FrameParse::Pending;
        case kDigits:
            parser.text[parser.count++] = c;
            if (parser.count == kDigitsEnd) parser.state = kEnd;
            return FrameParse::Pending;
        case kEnd:
            break;
        default:
            frame_parser_reset(parser);
            return FrameParse::Pending;
    }
    parser.text[kDigitsEnd] = c;
    parser.text[kLinkFrameTextSize] = 0;
    parser.count = kLinkFrameTextSize;
    parser.state = kOutside;
    frame_hex_decode(parser.text, frame);
    if (c != '>') return FrameParse::BadEnd;
    return frame_sum_ok(frame) ? FrameParse::Frame : FrameParse::BadSum;
}
