/*
 * Receive threads put raw bytes into one ring per link, uart_link_poll parses them into frames on
 * the main thread, and board_frame_handler passes each frame to the device hooks, the take
 * operations or the payload reader. In the other direction the calls turn an index into a link and
 * hand the frame to the link_ functions. Received payloads and outgoing firmware blocks share
 * uart_payload_buf, so sending a block overwrites the last payload. uart_links_init has to run
 * before frames can be handled or sent, while bytes may be fed earlier.
 */
#include "panelui/devices/board_link.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/link_frame.h"
#include "common/time_util.h"
#include "panelui/devices/device_hooks.h"
#include "panelui/devices/serial_port.h"
#include "panelui/runtime/loop_wake.h"

uint8_t uart_payload_buf[kBoardPayloadMax];
size_t uart_payload_len = 0;

namespace {

LinkPort g_links[2];
ByteRing g_rings[2];
std::once_flag g_rings_once;
BoardTakeOps g_take_ops;

// The receive threads may feed a ring before the links are set up; the rings are made ready once,
// before the first byte, and never reset under a running producer.
ByteRing& link_ring(int i) {
    // Both rings are prepared together, whichever is asked for first; a second thread arriving
    // meanwhile waits in call_once until they are ready.
    std::call_once(g_rings_once, [] {
        ring_init(g_rings[0]);
        ring_init(g_rings[1]);
    });
    return g_rings[i];
}

// Zero and negative values give link 0 and larger ones link 1, so the two-entry arrays are never
// indexed out of range.
int link_index(int index) {
    return index > 0 ? 1 : 0;
}

// Handles a frame that announces a payload: d2 and d3 hold its length, low byte first, and the
// payload bytes are read directly from the link afterwards.
void payload_answer(LinkPort& link, const LinkFrame& frame) {
    // Cleared first, so that every early return below leaves no valid payload, even if some bytes
    // already reached the buffer.
    uart_payload_len = 0;
    int index = frame.addr;
    // Both bytes 0xFF mark an error answer; without this test they would be reported as a length
    // of 65535.
    if (frame.d2 == 0xFF && frame.d3 == 0xFF) {
        std::printf("receive input %d error\r\n", index);
        return;
    }
    // The sum byte is counted: d2 = 7, d3 = 0 means six data bytes and the sum, and d2 = 0x18, d3
    // = 0x04 gives 1048, the largest length accepted.
    size_t length = frame.d2 + 256u * frame.d3;
    if (length == 0 || length > kBoardPayloadMax) {
        std::printf("read input len error = %d\r\n", static_cast<int>(length));
        return;
    }
    if (link_read_bytes(link, uart_payload_buf, length, 200) < length) return;
    if (!payload_checksum_ok(uart_payload_buf, length)) {
        std::printf("read input %d checksum error\r\n", index);
        return;
    }
    uart_payload_len = length - 1;
    // A composite key needs six data bytes: a four-byte id, high byte first, then state and step.
    // Bytes 00 00 33 46 give the id 0x3346.
    if (frame.d0 == 0x22 && uart_payload_len >= 6) {
        const uint8_t* p = uart_payload_buf;
        uint32_t id =
            (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        std::printf("recv composite key=%d,0x%x,state=%d,step=%d\r\n", static_cast<int>(id), id,
                    p[4], p[5]);
        // This is the one composite id passed on, as key 160; others are only printed.
        if (id == 0x3346) device_hooks().keypad_key_event_put(160, p[4], p[5]);
    }
}

// d2 selects the action: 0 and 1 both run a program take with mode d1, 2 starts a manual take, 255
// does nothing, and other values leave T-bar mode. An operation that is not installed is skipped.
void take_frame(const LinkFrame& frame) {
    switch (frame.d2) {
        case 0:
        case 1:
            if (g_take_ops.program_take) g_take_ops.program_take(frame.d1);
            break;
        case 2:
            if (g_take_ops.manual_take_start) g_take_ops.manual_take_start();
            break;
        case 255:
            break;
        default:
            device_hooks().tbar_mode_exit();
            break;
    }
}

}  // namespace

LinkPort& uart_link(int index) {
    return g_links[link_index(index)];
}

void board_take_ops_set(const BoardTakeOps& ops) {
    g_take_ops = ops;
}

const BoardTakeOps& board_take_ops() {
    return g_take_ops;
}

void uart_link_init(int index, LinkFrameHandler handler, LinkByteSender sender) {
    int i = link_index(index);
    // The wrapper overwrites the address with the link index before the handler sees the frame, so
    // payload_answer and the port message can name the link from frame.addr.
    LinkFrameHandler with_index = [i, handler](LinkPort& port, LinkFrame& frame) {
        frame.addr = static_cast<uint8_t>(i);
        if (handler) handler(port, frame);
    };
    link_init(g_links[i], &link_ring(i), with_index, std::move(sender));
}

void uart_links_init() {
    for (int i = 0; i < 2; ++i)
        uart_link_init(i, board_frame_handler, [i](const uint8_t* bytes, size_t length) {
            // The index is captured by value because the sender is kept after the loop variable is
            // gone.
            UARTSendBuffer(i, bytes, length);
        });
}

void uart_link_poll() {
    link_parse(g_links[0]);
    link_parse(g_links[1]);
}

// A link marked up goes through link_send_flow; at start or after a time-out the frame goes out by
// plain link_send.
int uart_link_send(int index, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3) {
    int i = link_index(index);
    LinkPort& link = g_links[i];
    if (link.up) return link_send_flow(link, static_cast<uint8_t>(i), cmd, d0, d1, d2, d3);
    return link_send(link, static_cast<uint8_t>(i), cmd, d0, d1, d2, d3);
}

// Uses plain link_send whatever the link's up state, unlike uart_link_send.
int uart_link_write(int index, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3) {
    int i = link_index(index);
    return link_send(g_links[i], static_cast<uint8_t>(i), cmd, d0, d1, d2, d3);
}

uint32_t uart_link_request(int index, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3) {
    int i = link_index(index);
    return link_request(g_links[i], static_cast<uint8_t>(i), cmd, d0, d1, d2, d3);
}

bool uart_link_request_answered(int index, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2,
                                uint8_t d3, uint32_t& answer) {
    int i = link_index(index);
    return link_request_answered(g_links[i], static_cast<uint8_t>(i), cmd, d0, d1, d2, d3, answer);
}

int uart_link_wait_ack(int index, uint32_t timeout_ms) {
    int i = link_index(index);
    return link_wait_ack(g_links[i], static_cast<uint8_t>(i), timeout_ms);
}

// The answer is read from last_frame only after the acknowledgement wait succeeds, so a time-out
// cannot match an older frame.
int uart_link_wait_answer_eq(int index, int expected, uint32_t timeout_ms) {
    if (!uart_link_wait_ack(index, timeout_ms)) return 0;
    const LinkFrame& answer = uart_link(index).last_frame;
    // The cast makes the value signed: d2 = 0xFF and d3 = 0xFF compare as -1, not 65535.
    int16_t value = static_cast<int16_t>(answer.d2 | (answer.d3 << 8));
    return expected == value ? 1 : 0;
}

int uart_link_payload_send(int index, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3,
                           uint8_t* payload, size_t length) {
    int i = link_index(index);
    return link_send_payload(g_links[i], static_cast<uint8_t>(i), cmd, d0, d1, d2, d3, payload,
                             length);
}

void uart_link_raw_send(int index, const uint8_t* bytes, size_t length) {
    LinkPort& link = uart_link(index);
    if (link.send_bytes) link.send_bytes(bytes, length);
}

void uart_link_feed(int index, const uint8_t* bytes, size_t length) {
    ByteRing& ring = link_ring(link_index(index));
    for (size_t i = 0; i < length; ++i)
        ring_put(ring, bytes[i]);
    // Noted once after the whole chunk is in the ring, so the loop finds the bytes when it wakes.
    loop_wake_note();
}

size_t uart_link_read_bytes(int index, uint8_t* buffer, size_t count, uint32_t timeout_ms) {
    return link_read_bytes(uart_link(index), buffer, count, timeout_ms);
}

uint32_t uart_link_last_answer(int index) {
    const LinkPort& link = uart_link(index);
    // Differing serials mean that the last frame sent is not yet acknowledged, so last_frame may
    // belong to an earlier request.
    if (link.ack_serial != link.tx_serial) return 0xFFFFFFFFu;
    return link.last_frame.data_word();
}

int uart_link_up(int index) {
    return uart_link(index).up ? 1 : 0;
}

bool uart_link_put_byte(int index, uint8_t byte) {
    const bool stored = ring_put(link_ring(link_index(index)), byte) != 0;
    loop_wake_note();
    return stored;
}

int uart_link_payload_send_2(int index, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3,
                             uint8_t* payload, size_t length) {
    return uart_link_payload_send(index, cmd, d0, d1, d2, d3, payload, length);
}

size_t uart_link_read_bytes_2(int index, uint8_t* buffer, size_t count, uint32_t timeout_ms) {
    return uart_link_read_bytes(index, buffer, count, timeout_ms);
}

uint32_t uart_board_mode_read(int index) {
    uint32_t r = uart_link_request(index, 104, 1, 0, 0, 0);
    // Bits 8-15 become the high byte and bits 16-23 the low one: an answer of 0x00341200 gives
    // 0x1234.
    return ((r >> 8) & 0xFF) * 256 + ((r >> 16) & 0xFF);
}

uint32_t uart_board_version_read(int index, uint8_t item) {
    return uart_link_request(index, 104, 87, item, 0, 0) >> 16;
}

uint32_t uart_adc_read(int index, uint8_t channel, uint8_t step) {
    // Drops the lowest byte and keeps 24 bits, so an answer of 0xFFFFFFFF becomes 0xFFFFFF.
    return uart_link_request(index, 104, 86, channel, step, 0) >> 8;
}

uint32_t uart_fw_version_read(int index, uint8_t device) {
    return uart_link_request(index, 154, 177, device, 0, 0) >> 16;
}

uint32_t uart_fw_version2_read(int index) {
    return uart_link_request(index, 154, 179, 0, 0, 0) >> 16;
}

bool uart_board_version_query(int index, uint8_t item, uint32_t& value) {
    const bool answered = uart_link_request_answered(index, 104, 87, item, 0, 0, value);
    // The shift is harmless after a time-out, when the value is 0; callers must use the result to
    // tell that from a real 0.
    value >>= 16;
    return answered;
}

bool uart_adc_query(int index, uint8_t channel, uint8_t step, uint32_t& value) {
    const bool answered = uart_link_request_answered(index, 104, 86, channel, step, 0, value);
    value >>= 8;
    return answered;
}

bool uart_fw_version_query(int index, uint8_t device, uint32_t& value) {
    const bool answered = uart_link_request_answered(index, 154, 177, device, 0, 0, value);
    value >>= 16;
    return answered;
}

bool uart_fw_version2_query(int index, uint32_t& value) {
    const bool answered = uart_link_request_answered(index, 154, 179, 0, 0, 0, value);
    value >>= 16;
    return answered;
}

// Sends the request twice, one second apart, and reports only the second acknowledgement. The
// waits and the delay alone can hold the main thread for three seconds. An index above 1 is
// refused here, not mapped to link 1.
int uart_update_mode_request(int index, uint8_t device) {
    if (index > 1) return 0;
    uart_link_send(index, 154, 32, device, 0, 0);
    uart_link_wait_ack(index, 1000);
    delay_ms(1000);
    uart_link_send(index, 154, 32, device, 0, 0);
    return uart_link_wait_ack(index, 1000);
}

int uart_update_block_send(int index, uint8_t d0, uint8_t d1, uint16_t block, const uint8_t* data,
                           size_t length) {
    // A null pointer is accepted with length 0, which sends a block of zeros.
    if (length > kBoardBlockSize || (length > 0 && !data)) {
        std::printf("uart_update_block_send length error = %zu\r\n", length);
        return 0;
    }
    if (length) std::memcpy(uart_payload_buf, data, length);
    // Clears what an earlier block or payload left behind: 1000 data bytes are followed by 24
    // zeros.
    std::memset(uart_payload_buf + length, 0, kBoardBlockSize - length);
    // The block number goes low byte first (300 becomes 0x2C, 0x01), and the extra byte in the
    // length is room for the sum. The returned 1 means the arguments were accepted, not that the
    // board acknowledged.
    uart_link_payload_send(index, 154, d0, d1, static_cast<uint8_t>(block & 0xFF),
                           static_cast<uint8_t>(block >> 8), uart_payload_buf, kBoardBlockSize + 1);
    return 1;
}

void board_frame_handler(LinkPort& link, LinkFrame& frame) {
    switch (frame.cmd) {
        case 0x22:
            switch (frame.d0) {
                case 1:
                    device_hooks().keypad_key_event_put(frame.d1, frame.d2, frame.d3);
                    break;
                case 2:
                    device_hooks().fader_event_put(frame.d1, frame.d2, frame.d3);
                    break;
                case 3:
                    device_hooks().rocker_event_put(frame.d1, frame.d2, frame.d3);
                    break;
                case 4:
                    // The step count is low byte first: d2 = 0x2C and d3 = 1 make 300.
                    device_hooks().rotary_encoder_event_put(0, frame.d1, frame.d2 + 256 * frame.d3);
                    break;
                case 5:
                    device_hooks().rotary_encoder_event_put(1, frame.d1, frame.d2 + 256 * frame.d3);
                    break;
                default:
                    break;
            }
            break;
        case 0x68:
            if (frame.d0 == 1) std::printf("0x68 0x01 read uart port--%d\r\n", frame.addr);
            break;
        case 0x78:
            if (frame.d0 != 0 && frame.d0 != 8) break;
            // The keypad lock stops takes and manual fades here; key, fader and T-bar events are
            // passed on without this test.
            if (device_hooks().keypad_lock_check()) break;
            if (frame.d0 == 0)
                take_frame(frame);
            else if (g_take_ops.manual_alpha)
                g_take_ops.manual_alpha(frame.d1 + 256u * frame.d2);
            break;
        case 0x81:
            if (frame.d0 == 3) std::printf("receive audio board set cmd =0x%x,%d\r\n", 3, 3);
            break;
        case 0xA2:
            if (frame.d0 == 0x18) device_hooks().tbar_event_put(frame.d1, frame.d2, frame.d3);
            break;
        case 0xF1:
            // The payload follows its frame directly, so it is read here, before the next frame is
            // parsed.
            payload_answer(link, frame);
            break;
        default:
            break;
    }
}
