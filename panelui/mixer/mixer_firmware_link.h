// Firmware and update-mode helpers of the mixer link, the same set the serial boards and the
// stream-control link offer to update tools; nothing in the program calls them yet. Also the
// output adjustment commands and the two plain commands whose meaning is the mixer's own.
// Main thread, after the link is attached; every call takes the link mutex itself.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kMixerFirmwareBlock = 1024;
constexpr uint32_t kMixerBlockAnswerMs = 1000;
constexpr uint32_t kMixerFirstBlockAnswerMs = 3000;  // block 0: the mixer prepares the update
constexpr uint32_t kMixerRateLimitedGapMs = 1000;

// One firmware block of up to 1024 bytes, zero-padded and followed by its sum (a 1025-byte
// payload): 154/166 with `d1` and the block number in d2 (low) and d3 (high), or 154/160 with
// d1 = 0 and the block number likewise. With `wait`, then waits 1000 ms (3000 ms for block 0) for
// an answer whose d2 + 256 x d3 is the block number. 1 when sent (and, with `wait`, answered for
// that block); 0 after a time-out, a wrong block number, or, without sending, for a longer block.
int mixer_fw_block_send_a6(uint8_t d1, uint16_t block, const uint8_t* data, size_t length,
                           bool wait);
int mixer_fw_block_send_a0(uint16_t block, const uint8_t* data, size_t length, bool wait);

// Update mode: 154/32 (d1 = device) twice, 1000 ms apart; waits up to 1000 ms for the first
// acknowledgement and up to 2000 ms for the second. 1 when the second was acknowledged.
int mixer_update_mode_request(uint8_t device);

// Requests, each answering 0 when the mixer is silent.
// 104/1: d1 << 8 | d2 of the answer.
uint32_t mixer_board_mode_request();
// 106/3 and 106/170: d1 + 256 x d2 of the answer.
uint32_t mixer_mcu_version_request();
uint32_t mixer_version_aa_request();
// 104/82 with d1 = value, sent at most once per 1000 ms: the answer's data word, or 0 without
// sending while the last one went out less than 1000 ms ago.
uint32_t mixer_rate_limited_request(uint8_t value);

// Output adjustment 134/18, 134/20 or 134/22 (d1, d2): d2 is also stored as adjustment value 0,
// 1 or 2 of all four outputs' entries in UserSetting, each marked changed. False for another
// sub-command (nothing sent or stored).
bool mixer_output_adjust_send(uint8_t sub, uint8_t d1, uint8_t d2);
// 16/118 (d1, d2), sent without waiting.
bool mixer_command_16_118_send(uint8_t d1, uint8_t d2);

// Tests: the rate limit forgets its last send.
void mixer_firmware_link_reset();
