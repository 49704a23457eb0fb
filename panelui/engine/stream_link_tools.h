// What the stream-control link offers beyond the engine's JSON commands, which nothing in the
// program calls yet (board update tools use them): plain sends and waits, the link's answers, the
// update mode, firmware blocks and the version requests. Main thread, after stream_link_init.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/byte_ring.h"

constexpr size_t kStreamFirmwareBlock = 1024;
constexpr uint32_t kStreamBlockAckMs = 1000;
constexpr uint32_t kStreamFirstBlockAckMs = 3000;
constexpr uint32_t kStreamRateLimitedGapMs = 1000;

// One datagram (no splitting), tried up to 6 times 10 ms apart; true when sent.
bool stream_link_send_datagram(const uint8_t* data, size_t length);
// Puts bytes into the link's ring as its receive thread does (a full ring drops the byte after one
// 10 ms retry).
void stream_link_feed(const uint8_t* bytes, size_t length);
// A fresh, initialised 4112-byte ring block (the caller owns it).
ByteRing* stream_link_ring_alloc();

// 1 while the engine answers, 0 after a time-out.
int stream_link_up();
// Sends a frame and waits for flow control only while the link is up; the link's up flag.
int stream_link_send_frame_flow(uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3);
// Sends a frame and waits for its answer; the answer's data bytes (0 after a time-out).
uint32_t stream_link_request(uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3);
// Waits for the acknowledgement of the last frame sent; 1 or 0.
int stream_link_wait_ack(uint32_t timeout_ms);
// Reads `count` payload bytes from the ring within `timeout_ms`; the number read.
size_t stream_link_payload_read(uint8_t* buffer, size_t count, uint32_t timeout_ms);
// The data bytes of the last frame the engine sent.
uint32_t stream_link_answer_word();

// 0x9A/0x20 twice: with flow control while the link is up, plainly otherwise; waits up to 1000 ms
// for the first acknowledgement, pauses 1 s, waits up to 2000 ms for the second. 1 when both came.
int stream_link_update_mode_enter();

// One firmware block of up to 1024 bytes (zero-padded, then its sum byte: a 1025-byte payload) as
// 0x9A with sub-code 0xA6 and the block number in data1-data2, or with sub-code 0xA0 and the block
// number in data2-data3. 1 when sent; 0, and nothing sent, for a longer block.
int stream_link_block_send_a6(uint16_t block, const uint8_t* data, size_t length);
int stream_link_block_send_a0(uint16_t block, const uint8_t* data, size_t length);
// The same, then a wait of 1000 ms (3000 ms for block 0) for the acknowledgement: 1 when the
// acknowledged serial is the block's frame's, else 0 ("1. stream control no ack\r" and the ring's
// read index are printed).
int stream_link_block_send_a6_acked(uint16_t block, const uint8_t* data, size_t length);
int stream_link_block_send_a0_acked(uint16_t block, const uint8_t* data, size_t length);

// Version requests 0x68/0x01, 0x6A/0x03 and 0x6A/0xAA: the answers' data bytes.
uint32_t stream_link_connect_request();
uint32_t stream_link_version_request();
uint32_t stream_link_version_aa_request();
// Request 0x68/0x52 with one data byte, sent at most once per 1000 ms: the answer's data bytes, or
// 0 without sending when the last one went out less than 1000 ms ago.
uint32_t stream_link_rate_limited_request(uint8_t value);
