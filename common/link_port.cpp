/*
 * Sends numbered frames and matches them with the frames that come back through the receive ring.
 * Every send that builds a frame advances `tx_serial`, and every valid frame parsed sets
 * `ack_serial`; the waits compare the two while calling link_parse themselves, so `on_frame` runs
 * on the waiting thread. `up` ties the calls together: a valid frame sets it, a time-out clears
 * it, and it decides whether and how long later calls wait. link_init must have stored the ring
 * and callbacks before anything can arrive or leave.
 */
#include "common/link_port.h"

#include <cstdio>
#include <vector>

#include "common/time_util.h"

namespace {

// Without a sender the bytes go nowhere, yet the callers have already advanced the serial.
void send_bytes(LinkPort& port, const uint8_t* bytes, size_t length) {
    if (port.send_bytes) port.send_bytes(bytes, length);
}

// The cast keeps the difference right when the serial wraps from 255 to 0: tx 3 and ack 250 give
// 9.
int outstanding(const LinkPort& port) {
    return static_cast<uint8_t>(port.tx_serial - port.ack_serial);
}

enum class FlowResult { Released, Acknowledged, TimedOut };

// Holds a sender while 30 or more frames are unacknowledged and the port is up. A port that stays
// silent for `limit_ms` is marked down; from then on nobody waits.
FlowResult flow_wait(LinkPort& port, uint32_t limit_ms, uint32_t sleep, const char* message,
                     uint8_t addr) {
    const uint32_t t0 = static_cast<uint32_t>(now_ms());
    for (;;) {
        // Tested before anything is parsed, so with fewer than 30 outstanding a send returns at
        // once and leaves the ring untouched.
        if (outstanding(port) < kLinkMaxOutstanding) return FlowResult::Released;
        if (!port.up) return FlowResult::Released;
        link_parse(port);
        if (port.ack_serial == port.tx_serial) return FlowResult::Acknowledged;
        if (elapsed_ms(t0, limit_ms)) {
            if (message) {
                std::printf(message, addr, port.tx_serial);
                std::fflush(stdout);
            }
            port.up = 0;
            return FlowResult::TimedOut;
        }
        delay_ms(sleep);
    }
}

// One byte through the parser; true when it completed a valid frame. A frame without its closing
// mark is dropped without a trace; one with a wrong sum is counted.
bool parse_byte(LinkPort& port, uint8_t byte) {
    // BadEnd and BadSum change neither `up` nor `ack_serial`, so a damaged answer leaves its
    // request waiting.
    switch (frame_parser_feed(port.parser, byte, port.rx_frame)) {
        case FrameParse::Pending:
        case FrameParse::BadEnd:
            return false;
        case FrameParse::BadSum:
            ++port.bad_frames;
            return false;
        case FrameParse::Frame:
            break;
    }
    port.up = 1;
    port.ack_serial = port.rx_frame.serial;
    // Copied before the handler runs: what `on_frame` changes in `rx_frame` does not reach
    // `last_frame`, from which requests read their answer.
    port.last_frame = port.rx_frame;
    if (port.on_frame) port.on_frame(port, port.rx_frame);
    return true;
}

}  // namespace

void link_init(LinkPort& port, ByteRing* ring, LinkFrameHandler on_frame,
               LinkByteSender send_bytes) {
    port.up = 0;
    // Restarts the parser, so a half-read frame from earlier use is forgotten. It looks for 'F'
    // because this side sends the 'T' frames.
    port.parser = FrameParser{'F'};
    port.tx_serial = 0;
    port.ack_serial = 0;
    port.bad_frames = 0;
    port.ring = ring;
    port.on_frame = std::move(on_frame);
    port.send_bytes = std::move(send_bytes);
}

void link_send_frame(LinkPort& port, uint8_t addr, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2,
                     uint8_t d3) {
    // Advanced before the frame is built, so `tx_serial` names the frame just sent, which
    // link_wait_ack relies on.
    ++port.tx_serial;
    LinkFrame frame{addr, port.tx_serial, cmd, d0, d1, d2, d3, 0};
    const LinkFrameText text = frame_text(frame, 'T');
    send_bytes(port, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

int link_send(LinkPort& port, uint8_t addr, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2,
              uint8_t d3) {
    link_send_frame(port, addr, cmd, d0, d1, d2, d3);
    return 1;
}

// 1 does not mean the frame arrived: a port that is down, or has fewer than 30 frames outstanding,
// also gives 1.
int link_send_flow(LinkPort& port, uint8_t addr, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2,
                   uint8_t d3) {
    link_send_frame(port, addr, cmd, d0, d1, d2, d3);
    return flow_wait(port, kLinkFlowLimitMs, 1, "1. can't receive %d = %d\r\n", addr) ==
                   FlowResult::TimedOut
               ? 0
               : 1;
}

void link_send_frame_bytes(LinkPort& port, uint8_t addr, uint8_t cmd, uint8_t d0, uint8_t d1,
                           uint8_t d2, uint8_t d3, const uint8_t* bytes, size_t length) {
    ++port.tx_serial;
    LinkFrame frame{addr, port.tx_serial, cmd, d0, d1, d2, d3, 0};
    const LinkFrameText text = frame_text(frame, 'T');
    std::vector<uint8_t> whole(text.begin(), text.end());
    if (bytes && length > 0) whole.insert(whole.end(), bytes, bytes + length);
    send_bytes(port, whole.data(), whole.size());
}

// `length` includes the sum byte, and the caller's buffer is changed: 01 02 xx becomes 01 02 03.
// Data in the last place would be overwritten.
void link_send_frame_payload(LinkPort& port, uint8_t addr, uint8_t cmd, uint8_t d0, uint8_t d1,
                             uint8_t d2, uint8_t d3, uint8_t* payload, size_t length) {
    if (payload && length > 0) payload_checksum(payload, length);
    link_send_frame_bytes(port, addr, cmd, d0, d1, d2, d3, payload, length);
}

int link_send_payload(LinkPort& port, uint8_t addr, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2,
                      uint8_t d3, uint8_t* payload, size_t length) {
    link_send_frame_payload(port, addr, cmd, d0, d1, d2, d3, payload, length);
    flow_wait(port, kLinkFlowLimitMs, 1, "4. can't receive %d = %d\r\n", addr);
    // Unlike link_send_flow this reports the port's state, so it is 0 on a port that was already
    // down and heard nothing, even without a time-out.
    return port.up;
}

// Uses no serial, so the wait counts only frames sent earlier. It prints nothing on time-out, as
// it passes no message.
int link_send_raw(LinkPort& port, uint8_t* payload, size_t length) {
    if (!payload || length == 0) return 0;
    payload_checksum(payload, length);
    send_bytes(port, payload, length);
    flow_wait(port, kLinkRawFlowLimitMs, 3, nullptr, 0);
    return port.up;
}

// Only the serial of the last frame sent ends the wait; an answer to an earlier one is parsed and
// the wait goes on.
int link_wait_ack(LinkPort& port, uint8_t addr, uint32_t timeout_ms) {
    const uint32_t t0 = static_cast<uint32_t>(now_ms());
    for (;;) {
        if (port.ack_serial == port.tx_serial) return 1;
        link_parse(port);
        if (port.ack_serial == port.tx_serial) return 1;
        if (elapsed_ms(t0, timeout_ms)) {
            std::printf("3. can't receive %d = %d %d\r\n", addr, port.tx_serial, port.ack_serial);
            std::fflush(stdout);
            port.up = 0;
            port.rx_frame = LinkFrame{};
            // Clearing this is what makes link_request return 0 after a time-out instead of the
            // previous answer.
            port.last_frame = LinkFrame{};
            return 0;
        }
        delay_ms(10);
    }
}

uint32_t link_request(LinkPort& port, uint8_t addr, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2,
                      uint8_t d3) {
    link_send_frame(port, addr, cmd, d0, d1, d2, d3);
    link_wait_ack(port, addr, port.up ? kLinkRequestUpMs : kLinkRequestDownMs);
    // link_parse stops after one frame, so `last_frame` is still the answer that ended the wait.
    return port.last_frame.data_word();
}

bool link_request_answered(LinkPort& port, uint8_t addr, uint8_t cmd, uint8_t d0, uint8_t d1,
                           uint8_t d2, uint8_t d3, uint32_t& answer) {
    link_send_frame(port, addr, cmd, d0, d1, d2, d3);
    const bool answered =
        link_wait_ack(port, addr, port.up ? kLinkRequestUpMs : kLinkRequestDownMs) != 0;
    answer = answered ? port.last_frame.data_word() : 0;
    return answered;
}

int link_parse(LinkPort& port) {
    if (!port.ring) return 0;
    uint8_t byte;
    while (ring_get(*port.ring, byte)) {
        // Stopping here leaves the bytes behind the frame in the ring, where link_read_bytes can
        // take them as its payload. Frames with a wrong sum do not stop the loop.
        if (parse_byte(port, byte)) return 1;
    }
    return 0;
}

// The time limit runs from the call, not from the last byte, and is looked at only when the ring
// is empty: bytes already waiting are read even with a limit of 0.
size_t link_read_until(LinkPort& port, uint8_t* buffer, size_t count, uint32_t timeout_ms,
                       int stop_byte, uint32_t idle_sleep_ms) {
    if (!port.ring || !buffer) return 0;
    const uint32_t t0 = static_cast<uint32_t>(now_ms());
    size_t done = 0;
    while (done < count) {
        uint8_t byte;
        if (ring_get(*port.ring, byte)) {
            buffer[done++] = byte;
            // The stop byte is already stored and counted in the result.
            if (stop_byte >= 0 && byte == stop_byte) break;
            continue;
        }
        if (elapsed_ms(t0, timeout_ms)) break;
        if (idle_sleep_ms > 0) delay_ms(idle_sleep_ms);
    }
    return done;
}

size_t link_read_bytes(LinkPort& port, uint8_t* buffer, size_t count, uint32_t timeout_ms) {
    return link_read_until(port, buffer, count, timeout_ms, -1, 1);
}
