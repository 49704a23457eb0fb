// The FPGA and MCU versions that the mixer peer reports, read once on demand.
#pragma once

#include <cstdint>

// Asks the mixer for each version whose two bytes are still 0xFF (not read); after the MCU
// version the serial number is asked for too. A version whose request times out stays unread.
void firmware_versions_refresh();
// Major and minor bytes; 0xFF, 0xFF until read.
const uint8_t* fpga_version_get();
const uint8_t* mcu_version_get();
// Tests: both versions unread again.
void firmware_versions_reset();
