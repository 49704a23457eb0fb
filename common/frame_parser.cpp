#include "common/frame_parser.h"

namespace {

enum State : uint8_t { kOutside = 0, kHeader = 1, kDigits = 2, kEnd = 3 };

constexpr uint8_t kDigitsEnd = kLinkFrameTextSize - 1;  // the closing mark's position

}  // namespace

void frame_parser_reset(FrameParser& parser) {
    parser.state = kOutside;
    parser.count = 0;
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
