// The USB disks a recording can use: "sd*" block devices mounted below /run/media/udisk-sd*.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RecordDisk {
    std::string mount_path;  // resolved below the device root
    uint64_t total = 0;      // bytes
    uint64_t free = 0;       // bytes
};

// Reads /sys/block and /etc/mtab (below the device root) and measures each matching mount.
std::vector<RecordDisk> record_probe_usb_disks();
