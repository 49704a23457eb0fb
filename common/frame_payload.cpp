/*
 * Tracks the raw bytes that follow a frame in one record per payload, either kept for the frame or
 * dropped. payload_collect or payload_discard arms the record, then payload_byte takes input and
 * payload_idle applies the time limit when none comes. A collected frame leaves through
 * payload_finish, by count or by time, unless payload_abandon gives it up first.
 */
#include "common/frame_payload.h"

#include <cstdio>

namespace {

// The low 32 bits of the millisecond clock, which wrap after about 49.7 days.
uint32_t now32() {
    return static_cast<uint32_t>(now_ms());
}

}  // namespace

void payload_collect(FramePayload& payload, const LinkFrame& request, uint32_t length,
                     uint32_t limit_ms) {
    payload.mode = FramePayload::Mode::Collect;
    payload.request = request;
    // The length is not checked here, so the caller must keep it within the buffer. A length of 0
    // would still wait and swallow one byte; an empty payload goes straight to payload_finish.
    payload.wanted = length;
    payload.got = 0;
    payload.since = now32();
    payload.limit_ms = limit_ms;
}

void payload_discard(FramePayload& payload, uint32_t count, uint32_t limit_ms) {
    payload.mode = count > 0 ? FramePayload::Mode::Discard : FramePayload::Mode::Idle;
    payload.wanted = count;
    payload.got = 0;
    payload.since = now32();
    payload.limit_ms = limit_ms;
}

bool payload_waiting(const FramePayload& payload) {
    return payload.mode != FramePayload::Mode::Idle;
}

bool payload_due(const PayloadPolicy& policy, const FramePayload& payload) {
    return payload.mode != FramePayload::Mode::Idle &&
           elapsed_ms_at(now32(), payload.since, payload.limit_ms, policy.clock);
}

bool payload_byte(const PayloadPolicy& policy, int channel, FramePayload& payload, uint8_t byte) {
    if (payload.mode == FramePayload::Mode::Idle) return false;
    // A byte read after the time is up is not the payload's: the record lets go first.
    if (payload_due(policy, payload)) {
        // For a collected frame this runs the policy's finish before the caller parses the byte,
        // which keeps the two requests in order.
        payload_idle(policy, channel, payload);
        return false;
    }
    if (payload.mode == FramePayload::Mode::Discard) {
        if (++payload.got >= payload.wanted) payload.mode = FramePayload::Mode::Idle;
        return true;
    }
    // wanted never exceeds the buffer, and the record finishes as it fills
    payload.bytes[payload.got++] = byte;
    if (payload.got >= payload.wanted) payload_finish(policy, channel, payload);
    return true;
}

void payload_idle(const PayloadPolicy& policy, int channel, FramePayload& payload) {
    if (!payload_due(policy, payload)) return;
    if (payload.mode == FramePayload::Mode::Discard) {
        if (policy.log_discard_end)
            std::printf("payload discard ended: %u of %u bytes came\r\n", payload.got,
                        payload.wanted);
        payload.mode = FramePayload::Mode::Idle;
        return;
    }
    payload_finish(policy, channel, payload);
}

uint32_t payload_ms_until_due(const PayloadPolicy& policy, const FramePayload& payload,
                              uint32_t cap) {
    if (payload.mode == FramePayload::Mode::Idle) return cap;
    return ms_until_elapsed_at(now32(), payload.since, payload.limit_ms, policy.clock, cap);
}

void payload_finish(const PayloadPolicy& policy, int channel, FramePayload& payload) {
    // Idle is set before the call so that finish may arm the same record again without having it
    // cleared afterwards.
    payload.mode = FramePayload::Mode::Idle;
    policy.finish(channel, payload);
}

bool payload_abandon(FramePayload& payload) {
    // A discard answers false, since no frame is waiting behind it to be refused.
    const bool waiting = payload.mode == FramePayload::Mode::Collect;
    payload.mode = FramePayload::Mode::Idle;
    return waiting;
}

bool payload_complete(size_t got, uint32_t length) {
    // With 10 bytes announced, 9 or 10 pass and 8 do not; adding to got avoids the wrap that
    // length - 1 would have at 0.
    return got == length || got + 1 == length;
}
