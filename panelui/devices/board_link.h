// The framed links to the two boards: link 0 to the keypad board (serial port 0), link 1 to the
// audio-effect board (serial port 1). Every call but uart_link_feed runs on the main thread; an
// index above 0 means link 1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/link_port.h"

constexpr size_t kBoardPayloadMax = 1048;  // received payload, sum byte included
constexpr size_t kBoardBlockSize = 1024;   // outgoing firmware block, without its sum byte

// The last payload a board sent after an 0xF1 frame that passed its sum test (length without the
// sum byte; 0 otherwise). Also holds outgoing firmware blocks.
extern uint8_t uart_payload_buf[kBoardPayloadMax];
extern size_t uart_payload_len;

LinkPort& uart_link(int index);

// Takes, cut and manual fade of the mixer that board take frames run; empty until the take module
// installs them.
struct BoardTakeOps {
    void (*program_take)(uint8_t mode) = nullptr;
    void (*manual_take_start)() = nullptr;
    void (*manual_alpha)(uint32_t alpha) = nullptr;
};
void board_take_ops_set(const BoardTakeOps& ops);
const BoardTakeOps& board_take_ops();

void uart_link_init(int index, LinkFrameHandler handler, LinkByteSender sender);
// Both links with the serial ports' senders and board_frame_handler.
void uart_links_init();
// Parses at most one frame on link 0, then on link 1.
void uart_link_poll();

int uart_link_send(int index, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3);
int uart_link_write(int index, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3);
uint32_t uart_link_request(int index, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3);
// The same, telling an answer from a time-out (false: no board answered, `answer` 0).
bool uart_link_request_answered(int index, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2,
                                uint8_t d3, uint32_t& answer);
int uart_link_wait_ack(int index, uint32_t timeout_ms);
// 0 after a time-out; else whether `expected` equals the answer's signed 16-bit d2 + 256 * d3.
int uart_link_wait_answer_eq(int index, int expected, uint32_t timeout_ms);
int uart_link_payload_send(int index, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3,
                           uint8_t* payload, size_t length);
void uart_link_raw_send(int index, const uint8_t* bytes, size_t length);
// Receive threads: appends bytes to the link's ring; what does not fit is dropped.
void uart_link_feed(int index, const uint8_t* bytes, size_t length);
size_t uart_link_read_bytes(int index, uint8_t* buffer, size_t count, uint32_t timeout_ms);

// For board update tools (nothing in the program calls them yet):
// The data bytes of the last frame the board sent while every frame sent is acknowledged, else
// 0xFFFFFFFF.
uint32_t uart_link_last_answer(int index);
// 1 while the board answers, 0 at start and after a time-out.
int uart_link_up(int index);
// One byte into the link's receive ring, for a tool that feeds the link itself (the ring has one
// producer: not while the port's receive thread runs); false when it was full.
bool uart_link_put_byte(int index, uint8_t byte);
// Second entries of the payload send and the byte read, the same operations.
int uart_link_payload_send_2(int index, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3,
                             uint8_t* payload, size_t length);
size_t uart_link_read_bytes_2(int index, uint8_t* buffer, size_t count, uint32_t timeout_ms);

// Board requests.
uint32_t uart_board_mode_read(int index);
uint32_t uart_board_version_read(int index, uint8_t item);
uint32_t uart_adc_read(int index, uint8_t channel, uint8_t step);  // 0xFFFFFF: invalid
uint32_t uart_fw_version_read(int index, uint8_t device);
uint32_t uart_fw_version2_read(int index);
// The same three reads, false when the board did not answer (nothing is made of the silence).
bool uart_board_version_query(int index, uint8_t item, uint32_t& value);
bool uart_adc_query(int index, uint8_t channel, uint8_t step, uint32_t& value);
bool uart_fw_version_query(int index, uint8_t device, uint32_t& value);
bool uart_fw_version2_query(int index, uint32_t& value);
int uart_update_mode_request(int index, uint8_t device);
// Sends one firmware block (zero-padded to 1024 bytes, then its sum); 0 when `length` exceeds the
// block.
int uart_update_block_send(int index, uint8_t d0, uint8_t d1, uint16_t block, const uint8_t* data,
                           size_t length);

// Frames of both boards; frame.addr holds the link index.
void board_frame_handler(LinkPort& link, LinkFrame& frame);
