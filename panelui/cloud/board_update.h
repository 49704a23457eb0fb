// Board firmware update over the serial links: a byte-driven state machine that recognises a
// board firmware file (128-byte header: kind identifier, data size, target device), switches the
// target into its update mode when needed and sends the file in 1024-byte blocks, each awaiting
// the board's answer with its block number (one resend). Fed from MCU_KEY.bin (file road) or by
// remote-command packets (streamed road). Main thread only.
//
// Block waits run in slices of at most 1000 ms with the keep-alive hook called between them, so
// the program's heartbeat goes on during a long file transfer. A failed block leaves status 1 and
// the file road then answers 1; sizes above 0x3FFF80 are refused; a data size below 896 sends one
// block of header and data and leaves the following bytes to the next file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "panelui/cloud/board_header.h"

constexpr uint8_t kBoardUpdateOk = 0;
constexpr uint8_t kBoardUpdateBlockFailed = 1;
constexpr uint8_t kBoardUpdateUnsupported = 255;
constexpr uint32_t kBoardUpdateMaxData = kBoardDataSizeMax;

// Called between the slices of every block wait (the program raises its heartbeat flag there).
void board_update_keep_alive_set(void (*keep_alive)());

// The file road: "/home/petalinux/MCU_KEY.bin" below the device root. True when all data was read
// and every block was acknowledged.
bool mcu_firmware_update();
// 0 when all data bytes were read and every block acknowledged, 1 otherwise.
int mcu_update_file(const std::string& path);

// The streamed road.
void mcu_update_stream_reset();
void mcu_update_stream_feed(const uint8_t* bytes, size_t length);
uint8_t mcu_update_stream_status();

// One step of the state machine over the buffered bytes.
void mcu_update_step();

// Kept for the board tools (nothing in the program calls them yet).
// Whether an upload is running: its last activity less than 10000 ms ago.
bool mcu_update_running();
// The state: 0 waiting for a header, 1 dispatching, 2 sending, 3 dropping.
int mcu_update_state_get();
// The device id the audio-effect board accepts: 82 when it reports a non-zero version, else 81.
uint8_t audio_board_update_device_id();
// Status 255 for an unsupported target, printing "no devId = %d".
void mcu_update_unsupported_set(uint8_t device);
// Two constant answers (0 and 1) and eleven operations that do nothing, whatever the state.
int mcu_update_answer_zero();
int mcu_update_answer_one();
void mcu_update_idle_1();
void mcu_update_idle_2();
void mcu_update_idle_3();
void mcu_update_idle_4();
void mcu_update_idle_5();
void mcu_update_idle_6();
void mcu_update_idle_7();
void mcu_update_idle_8();
void mcu_update_idle_9();
void mcu_update_idle_10();
void mcu_update_idle_11();
