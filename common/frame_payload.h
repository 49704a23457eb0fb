// The payload a frame announces, gathered from its channel over later passes.
//
// A command frame may announce raw bytes after it (its length in d2/d3). The reading loop never
// waits for them: the frame's channel arms a payload record, the loop hands it the channel's next
// bytes on this and later passes, and the program's finish runs the frame once the payload is in
// or its time is up. Bytes that belong to a payload are never parsed as frames: the payload of a
// frame refused at once (too long, damaged) is dropped as it comes, until the announced length has
// come or the payload's time is up. Once a payload's time is up the record lets go: the source's
// next bytes are parsed afresh, so a request sent after a late payload's error answer is read as
// a request.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/link_frame.h"
#include "common/time_util.h"

// The largest payload kept; a longer one is refused by its program.
constexpr size_t kFramePayloadSize = 4096;

struct FramePayload {
    enum class Mode : uint8_t { Idle, Collect, Discard };
    Mode mode = Mode::Idle;
    LinkFrame request{};  // the frame that announced the payload
    uint32_t wanted = 0;  // bytes announced (collect) or still to drop (discard)
    uint32_t got = 0;
    uint32_t since = 0;     // now_ms of the frame (collect) or of its refusal (discard)
    uint32_t limit_ms = 0;  // the time the payload may take
    uint8_t bytes[kFramePayloadSize + 1] = {};
};

// Runs the frame of channel `channel` whose payload is complete or whose time is up (the command
// takes it or refuses it); the record is Idle again and still holds the frame and the bytes that
// came.
using PayloadFinish = void (*)(int channel, FramePayload& payload);

// What differs between the programs.
struct PayloadPolicy {
    ClockSetBack clock;  // how a clock set back is read
    PayloadFinish finish;
    bool log_discard_end;  // print a line when a discard ends by its time
};

// Arms the record for `length` bytes (at most kFramePayloadSize) after `request`.
void payload_collect(FramePayload& payload, const LinkFrame& request, uint32_t length,
                     uint32_t limit_ms);
// Drops the next `count` bytes as they come, for at most `limit_ms`; nothing to drop leaves the
// record Idle.
void payload_discard(FramePayload& payload, uint32_t count, uint32_t limit_ms);
// True while the channel's bytes belong to the payload (collected or dropped).
bool payload_waiting(const FramePayload& payload);
// True when the record waits and its time is up.
bool payload_due(const PayloadPolicy& policy, const FramePayload& payload);
// The channel's next byte: true when it belonged to the payload (it may finish the frame). False
// when the record waits for nothing, or its time was up before the byte: the frame is finished
// first, or the discard ends, and the byte is the source's next input.
bool payload_byte(const PayloadPolicy& policy, int channel, FramePayload& payload, uint8_t byte);
// The channel is empty for now: a payload whose time is up is finished, a discard whose time is
// up ends.
void payload_idle(const PayloadPolicy& policy, int channel, FramePayload& payload);
// Milliseconds until payload_idle has work for the record (its time is up): `cap` when it waits
// for nothing, at most `cap`.
uint32_t payload_ms_until_due(const PayloadPolicy& policy, const FramePayload& payload,
                              uint32_t cap);
// Finishes the frame now with the bytes that came (an empty payload needs no wait).
void payload_finish(const PayloadPolicy& policy, int channel, FramePayload& payload);
// The frame will not be finished (its source's frame is given up): the record goes Idle. True when
// a frame was still waiting for its payload; the caller refuses it to its own sender.
bool payload_abandon(FramePayload& payload);
// A payload counts as come whole, or one byte short (its sum byte) once its time is up.
bool payload_complete(size_t got, uint32_t length);
