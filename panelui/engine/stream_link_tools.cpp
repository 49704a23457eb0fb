/*
 * Wraps the shared link functions around the one stream_link() object, for plain frames, awaited
 * requests and firmware blocks. A request sends and waits within one call, while a block goes out
 * first and its acknowledgement is then matched against the link's tx_serial. That wait has to
 * come before another frame is sent, since a later send would change the serial compared.
 */
#include "panelui/engine/stream_link_tools.h"

#include <cstdio>
#include <cstring>

#include "common/time_util.h"
#include "panelui/engine/stream_link.h"

namespace {

constexpr uint8_t kUpdateCmd = 0x9A;
constexpr uint8_t kUpdateModeSub = 0x20;
constexpr uint32_t kUpdateFirstAckMs = 1000;
constexpr uint32_t kUpdatePauseMs = 1000;
constexpr uint32_t kUpdateSecondAckMs = 2000;

uint32_t g_last_rate_limited = 0;
// Lets the first request through whatever the clock reads; the zero start value of the time alone
// would hold back a request made in the clock's first 1000 ms.
bool g_rate_limited_sent = false;

// Sends one firmware block; 0 without sending for a block longer than 1024 bytes.
int block_send(uint8_t sub, uint8_t d1, uint8_t d2, uint8_t d3, const uint8_t* data,
               size_t length) {
    // A null pointer is accepted with length 0, which sends a block of zeros.
    if (length > kStreamFirmwareBlock || (length && !data)) return 0;
    // Zero-filled and one byte longer than the block: 3 bytes of data still travel as 1025, the
    // last one kept for the sum.
    uint8_t payload[kStreamFirmwareBlock + 1] = {};
    if (length) std::memcpy(payload, data, length);
    link_send_payload(stream_link(), 0, kUpdateCmd, sub, d1, d2, d3, payload, sizeof payload);
    return 1;
}

int acked(uint16_t block, int sent) {
    if (!sent) return 0;
    // Read after the send, when tx_serial is the block's own, so that a late acknowledgement of an
    // earlier frame does not count for this block.
    const uint8_t expected = stream_link().tx_serial;
    const uint32_t wait = block == 0 ? kStreamFirstBlockAckMs : kStreamBlockAckMs;
    if (!link_wait_ack(stream_link(), 0, wait) || stream_link().ack_serial != expected) {
        std::printf("1. stream control no ack\r\n");
        const ByteRing* ring = stream_link().ring;
        std::printf("stream control readIndex = %d\r\n", ring ? static_cast<int>(ring->read) : -1);
        return 0;
    }
    return 1;
}

}  // namespace

bool stream_link_send_datagram(const uint8_t* data, size_t length) {
    return stream_link_send_once(data, length);
}

void stream_link_feed(const uint8_t* bytes, size_t length) {
    ByteRing* ring = stream_link().ring;
    if (!ring || !bytes) return;
    for (size_t i = 0; i < length; ++i) {
        if (ring_put(*ring, bytes[i])) continue;
        delay_ms(10);
        ring_put(*ring, bytes[i]);
    }
}

ByteRing* stream_link_ring_alloc() {
    auto* ring = new ByteRing;
    ring_init(*ring);
    return ring;
}

int stream_link_up() {
    return stream_link().up;
}

int stream_link_send_frame_flow(uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3) {
    if (stream_link().up) return link_send_flow(stream_link(), 0, cmd, d0, d1, d2, d3);
    // With the link down there is no wait for flow control, so a silent engine does not hold up
    // the caller here.
    link_send(stream_link(), 0, cmd, d0, d1, d2, d3);
    return stream_link().up;
}

uint32_t stream_link_request(uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3) {
    return link_request(stream_link(), 0, cmd, d0, d1, d2, d3);
}

int stream_link_wait_ack(uint32_t timeout_ms) {
    return link_wait_ack(stream_link(), 0, timeout_ms);
}

size_t stream_link_payload_read(uint8_t* buffer, size_t count, uint32_t timeout_ms) {
    return link_read_bytes(stream_link(), buffer, count, timeout_ms);
}

uint32_t stream_link_answer_word() {
    return stream_link().last_frame.data_word();
}

int stream_link_update_mode_enter() {
    stream_link_send_frame_flow(kUpdateCmd, kUpdateModeSub, 0, 0, 0);
    // A miss here does not stop the second frame from going out, but the result is then 0 whatever
    // the second wait brings.
    const int first = link_wait_ack(stream_link(), 0, kUpdateFirstAckMs);
    delay_ms(kUpdatePauseMs);
    stream_link_send_frame_flow(kUpdateCmd, kUpdateModeSub, 0, 0, 0);
    const int second = link_wait_ack(stream_link(), 0, kUpdateSecondAckMs);
    return first && second ? 1 : 0;
}

int stream_link_block_send_a6(uint16_t block, const uint8_t* data, size_t length) {
    // Low byte first: block 300 (0x012C) gives data1 0x2C and data2 0x01.
    return block_send(0xA6, static_cast<uint8_t>(block), static_cast<uint8_t>(block >> 8), 0, data,
                      length);
}

int stream_link_block_send_a0(uint16_t block, const uint8_t* data, size_t length) {
    // The same order one place later: block 300 gives data2 0x2C and data3 0x01.
    return block_send(0xA0, 0, static_cast<uint8_t>(block), static_cast<uint8_t>(block >> 8), data,
                      length);
}

int stream_link_block_send_a6_acked(uint16_t block, const uint8_t* data, size_t length) {
    return acked(block, stream_link_block_send_a6(block, data, length));
}

int stream_link_block_send_a0_acked(uint16_t block, const uint8_t* data, size_t length) {
    return acked(block, stream_link_block_send_a0(block, data, length));
}

uint32_t stream_link_connect_request() {
    return stream_link_request(0x68, 0x01, 0, 0, 0);
}

uint32_t stream_link_version_request() {
    return stream_link_request(0x6A, 0x03, 0, 0, 0);
}

uint32_t stream_link_version_aa_request() {
    return stream_link_request(0x6A, 0xAA, 0, 0, 0);
}

uint32_t stream_link_rate_limited_request(uint8_t value) {
    const uint32_t now = static_cast<uint32_t>(now_ms());
    // The unsigned difference holds across the counter's wrap: 4294967000 then 500 gives 796,
    // still too early.
    if (g_rate_limited_sent && now - g_last_rate_limited < kStreamRateLimitedGapMs) return 0;
    g_rate_limited_sent = true;
    // Noted before the wait for the answer, so a request that times out also starts the gap.
    g_last_rate_limited = now;
    return stream_link_request(0x68, 0x52, value, 0, 0);
}
