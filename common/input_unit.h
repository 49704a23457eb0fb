// What a command channel keeps of one unit of a source's input: a datagram, a cloud message, one
// frame of a serial link's read (with the payload it announces).
//
// A unit is the sender's own boundary, and a unit that cannot be a request costs only itself: the
// bytes after it are read as new input, never taken for the rest of what it began. So a frame that
// cannot be run ends what is kept of its unit: its bytes are kept up to the frame's end (the
// program answers that frame with the error answer, as it would wherever it came), and the rest of
// the unit, the payload it announced or bytes that follow a broken frame, is dropped here instead
// of being dropped as it comes (which ran into the sender's next units until the announced length
// or its time was up). Whole frames inside the rest are never run.
//
// Each program says which frames end a unit (its payload limit, whether a broken frame does) and
// how long a good frame's payload is: those bytes are skipped, never taken for frames. Frames that
// begin in an earlier unit, and payloads that go on from one, are its parser's business. A unit the
// channels cannot keep whole (longer than the receive takes, or than the bytes a source may have
// waiting) is refused whole by the caller (SourceBacklog::refuse_whole), and answered as well.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/frame_parser.h"

// What a frame just completed in a unit means for the rest of it.
struct UnitStep {
    bool ends = false;     // it cannot be run: the rest of the unit is dropped
    uint32_t payload = 0;  // else: the bytes of its payload that follow it
};
// `result` is other than Pending.
using UnitRule = UnitStep (*)(FrameParse result, const LinkFrame& frame);

// The bytes of the unit to keep: all of them, or those up to the end of the first frame that
// begins in it and ends it.
size_t input_unit_kept(const uint8_t* bytes, size_t length, UnitRule rule);

// The payload length a frame announces (d2, d3).
inline uint32_t frame_announced_payload(const LinkFrame& frame) {
    return frame.d2 + 256u * frame.d3;
}
