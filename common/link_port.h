// The commanding side of a framed link over a byte ring.
//
// A LinkPort sends "<T" frames through its byte sender and parses "<F" frames (answers and the far
// side's own event frames) out of its receive ring, which the transport fills. Every complete frame
// received counts as the acknowledgement of the serial number it carries and brings the port up; a
// flow or acknowledgement time-out takes it down. While down, senders do not wait and a request
// waits 200 ms instead of 3000 ms, so a missing peer costs little per request.
//
// A frame whose sum byte is wrong is dropped and counted in `bad_frames`: it is neither handed to
// `on_frame` nor taken as an acknowledgement.
//
// A port is used by one thread at a time and does not own its ring; the transport owns both. The
// waits are polled: they parse the ring themselves between short sleeps (delay_ms), and time is
// read with now_ms, so tests can drive both through set_test_clock / set_test_delay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/byte_ring.h"
#include "common/frame_parser.h"
#include "common/link_frame.h"

struct LinkPort;

// Frame handler: may change the frame (the board links put their index into addr).
using LinkFrameHandler = std::function<void(LinkPort& port, LinkFrame& frame)>;
// Writes bytes to the transport.
using LinkByteSender = std::function<void(const uint8_t* bytes, size_t length)>;

constexpr int kLinkMaxOutstanding = 30;  // a flow-controlled sender waits from 30 unacknowledged
constexpr uint32_t kLinkFlowLimitMs = 3000;  // silence that takes a waiting link down
constexpr uint32_t kLinkRawFlowLimitMs = 300;
constexpr uint32_t kLinkRequestUpMs = 3000;
constexpr uint32_t kLinkRequestDownMs = 200;

struct LinkPort {
    uint8_t up = 0;          // 1 after any complete frame; 0 at start and after a time-out
    uint8_t tx_serial = 0;   // serial of the last frame sent
    uint8_t ack_serial = 0;  // serial carried by the last frame received
    FrameParser parser{'F'};
    LinkFrame rx_frame{};
    LinkFrame last_frame{};
    LinkFrameHandler on_frame;
    LinkByteSender send_bytes;
    ByteRing* ring = nullptr;
    uint32_t bad_frames = 0;  // complete frames dropped for a wrong sum
};

// Clears the state, serial numbers and bad-frame count; stores the ring and the callbacks (either
// may be empty).
void link_init(LinkPort& port, ByteRing* ring, LinkFrameHandler on_frame,
               LinkByteSender send_bytes);

// Increments tx_serial, builds the frame with it and sends the 19 characters. No wait.
void link_send_frame(LinkPort& port, uint8_t addr, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2,
                     uint8_t d3);
// link_send_frame; always 1.
int link_send(LinkPort& port, uint8_t addr, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2,
              uint8_t d3);
// Sends, then waits while 30 or more frames are unacknowledged (up to 3000 ms; the port goes down
// on time-out). 0 only after a time-out.
int link_send_flow(LinkPort& port, uint8_t addr, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2,
                   uint8_t d3);
// Increments tx_serial and sends the frame with the bytes after it in one send (one datagram on a
// UDP link), so the request never arrives as a frame waiting for its payload. No wait.
void link_send_frame_bytes(LinkPort& port, uint8_t addr, uint8_t cmd, uint8_t d0, uint8_t d1,
                           uint8_t d2, uint8_t d3, const uint8_t* bytes, size_t length);
// link_send_frame_bytes with (length > 0) the payload's last byte set to the sum of the others;
// never waits.
void link_send_frame_payload(LinkPort& port, uint8_t addr, uint8_t cmd, uint8_t d0, uint8_t d1,
                             uint8_t d2, uint8_t d3, uint8_t* payload, size_t length);
// link_send_frame_payload, then the flow wait. Returns `up` after the wait.
int link_send_payload(LinkPort& port, uint8_t addr, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2,
                      uint8_t d3, uint8_t* payload, size_t length);
// Sets the payload's trailing sum and sends it alone (no frame), then a 300 ms flow wait. Returns
// `up`; 0 without sending for an empty payload.
int link_send_raw(LinkPort& port, uint8_t* payload, size_t length);
// Waits until the last frame sent is acknowledged. On time-out the port goes down and the received
// frame copies are cleared. 1 or 0.
int link_wait_ack(LinkPort& port, uint8_t addr, uint32_t timeout_ms);
// Sends a frame and waits for its answer (3000 ms while up, 200 ms while down). Returns the
// answer's d0 | d1 << 8 | d2 << 16 | d3 << 24; 0 after a time-out.
uint32_t link_request(LinkPort& port, uint8_t addr, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2,
                      uint8_t d3);
// link_request that tells an answer from a time-out: true with the answer's data word, false
// (and `answer` 0) when nothing came. An answer of four 0 bytes is a value, a time-out is not.
bool link_request_answered(LinkPort& port, uint8_t addr, uint8_t cmd, uint8_t d0, uint8_t d1,
                           uint8_t d2, uint8_t d3, uint32_t& answer);
// Takes ring bytes until one frame is complete (1, after on_frame) or the ring is empty (0).
int link_parse(LinkPort& port);
// Takes raw bytes (a payload after a frame) until `count` are read or `timeout_ms` has passed,
// sleeping 1 ms whenever the ring is empty. Returns the number read.
size_t link_read_bytes(LinkPort& port, uint8_t* buffer, size_t count, uint32_t timeout_ms);
// The reader both forms share: stops also after `stop_byte` (-1: none), and sleeps
// `idle_sleep_ms` whenever the ring is empty (0: looks again at once).
size_t link_read_until(LinkPort& port, uint8_t* buffer, size_t count, uint32_t timeout_ms,
                       int stop_byte, uint32_t idle_sleep_ms);
