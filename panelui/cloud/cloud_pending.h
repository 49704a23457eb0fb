// What the rest of the program needs of the cloud commands and the board firmware update until
// they are built: the JSON handlers of E0 and E1 frames and the board firmware upload. Calls without an effect of their own are noted in the pending-call trace.
//
// A stand-in never reports work it does not do as done: the JSON handlers send no answer (as for a
// sub-code that has no handler), the firmware update reports that it did not start, and the
// upload's status is "not available", so its blocks are answered with the error answer. What is
// kept for tests is bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The cloud and PC JSON handlers of E0 and E1 frames; until the cloud commands exist no code has a
// handler: nothing is answered (the device-info read still fetches the firmware versions).
void process_zel_json_write(const char* text, size_t length);
void zel_json_get_device_info(const char* text, size_t length);

// Board firmware upload over the serial links: not available yet.
constexpr uint8_t kUpdateNotAvailable = 0xFE;
// False: no update was started.
bool mcu_firmware_update();
void mcu_update_stream_reset();
// Counts the block and keeps the latest kFedKept of them (tests read them).
constexpr size_t kFedKept = 16;
void mcu_update_stream_feed(const uint8_t* bytes, size_t length);
// kUpdateNotAvailable unless a test forced another status.
uint8_t mcu_update_stream_status();

// Tests: what was fed to the upload (each feed is one entry, the latest kept), the
// number of blocks fed since the last reset, a status to report, and all of it back to its start.
const std::vector<std::vector<uint8_t>>& mcu_update_stream_fed();
size_t mcu_update_stream_fed_count();
void mcu_update_stream_status_force(uint8_t status);
void cloud_pending_reset();
