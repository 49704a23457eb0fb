// What the tests need to run the control program's rooms as the program does: the hook tables
// filled at start-up, and the stand-ins' recorded state back to its start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the answer builder handed to the cloud publish: the tests replace the publish hook with a
// recorder that keeps the latest kPublishedKept messages, online or not.
constexpr size_t kPublishedKept = 64;
const std::vector<std::string>& zel_published();

// The streamed board firmware upload as the remote commands drive it: the tests replace its hooks
// with a recorder that keeps the latest kFedKept packets and answers a status of the test's
// choice (kUploadRefused, so every block gets the error answer, until a test sets another).
constexpr uint8_t kUploadRefused = 0xFE;
constexpr size_t kFedKept = 16;
const std::vector<std::vector<uint8_t>>& mcu_update_stream_fed();
size_t mcu_update_stream_fed_count();
void mcu_update_stream_status_force(uint8_t status);

// Every stand-in's recorded state and the pending-call trace back to their start.
void stand_ins_reset();
