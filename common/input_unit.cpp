#include "common/input_unit.h"

size_t input_unit_kept(const uint8_t* bytes, size_t length, UnitRule rule) {
    FrameParser parser;
    parser.start = 'T';
    for (size_t i = 0; i < length; ++i) {
        LinkFrame frame{};
        const FrameParse result = frame_parser_feed(parser, bytes[i], frame);
        if (result == FrameParse::Pending) continue;
        const UnitStep step = rule(result, frame);
        if (step.ends) return i + 1;
        // A payload may hold frame text: it is its command's, not the channel's.
        if (result == FrameParse::Frame) i += step.payload < length - i ? step.payload : length - i;
    }
    return length;
}
