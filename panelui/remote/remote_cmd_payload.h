// The remote commands that read a payload after their frame from the current channel: the board
// firmware blocks (0x9A), the JSON commands (E0, E1) and the serial number (F0, F1).
#pragma once

#include <cstddef>
#include <cstdint>

// Largest payload read after a frame; longer announced payloads are drained and refused.
constexpr size_t kRemotePayloadSize = 4096;
constexpr size_t kFirmwareBlockSize = 1024;
constexpr int kJsonPayloadTries = 1000;
constexpr int kFirmwareBlockTries = 1500;

// 0x9A: every sub-command of the board-firmware command.
void remote_board_firmware_cmd();
// E0 and E1.
void process_zel_json_msg();
// F0 (serial number write) and F1/0x44 (serial number read).
void remote_serial_write();
void remote_serial_read();
// Tests: the upload's total length and last block back to 0.
void remote_firmware_upload_reset();
