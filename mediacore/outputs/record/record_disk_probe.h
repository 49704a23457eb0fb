// The USB disks a recording can use: "sd*" block devices mounted below /run/media/udisk-sd*.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct RecordDisk {
    RecordDisk() = default;
    RecordDisk(std::string mount, uint64_t total_bytes, uint64_t free_bytes,
               std::string refused = "")
        : mount_path(std::move(mount)),
          total(total_bytes),
          free(free_bytes),
          refusal(std::move(refused)) {}

    std::string mount_path;  // resolved below the device root
    uint64_t total = 0;      // bytes
    uint64_t free = 0;       // bytes
    // Set on an entry of no size that stands for what led out of the device root on the way to
    // a disk ("/etc/mtab: /etc on its way is a link"); such an entry is never chosen.
    std::string refusal;
};

// Reads /sys/block and /etc/mtab (below the device root) and measures each matching mount; a
// name that leaves the root on the way adds one entry with its refusal.
std::vector<RecordDisk> record_probe_usb_disks();
