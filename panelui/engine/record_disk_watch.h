// The check of the recording disk: a recording stops when its disk goes, and the record key's LED
// tells whether a disk is there.
#pragma once

#include <cstdint>

constexpr uint32_t kRecordDiskCheckDelayMs = 3000;

// Run when the disk status changes and once 3000 ms after start-up.
void Live_RecordDiskStatusCheck();
// Main loop: runs Live_RecordDiskStatusCheck when the disk scan saw the recording disk's status
// change since the last call (the first call only notes the status).
void record_disk_check_poll();
