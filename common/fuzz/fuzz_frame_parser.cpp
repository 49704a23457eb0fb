// Feeds arbitrary bytes through a frame parser of each direction and checks that every result
// agrees with the text it completed: a frame starts with '<' and the start letter, only a '>' at
// the end passes, and only a right sum makes a frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/frame_parser.h"

namespace {

void check(const FrameParser& parser, FrameParse result, const LinkFrame& frame) {
    if (result == FrameParse::Pending) return;
    if (parser.text[0] != '<' || parser.text[1] != parser.start) abort();
    const bool closed = parser.text[kLinkFrameTextSize - 1] == '>';
    switch (result) {
        case FrameParse::Frame:
            if (!closed || !frame_sum_ok(frame)) abort();
            break;
        case FrameParse::BadSum:
            if (!closed || frame_sum_ok(frame)) abort();
            break;
        case FrameParse::BadEnd:
            if (closed) abort();
            break;
        case FrameParse::Pending:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FrameParser commands{'T'};
    FrameParser answers{'F'};
    for (size_t i = 0; i < size; ++i) {
        LinkFrame frame{};
        check(commands, frame_parser_feed(commands, data[i], frame), frame);
        check(answers, frame_parser_feed(answers, data[i], frame), frame);
    }
    return 0;
}
