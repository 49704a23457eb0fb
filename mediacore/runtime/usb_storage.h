// The mounted USB disks and their sizes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DiskInfo {
    std::string name;
    std::string mount_path;  // where files go (below the device root off the device)
    uint64_t total_bytes = 0;
    uint64_t used_bytes = 0;
    uint64_t free_bytes = 0;  // blocks reserved for the superuser count as free
    uint32_t used_percent = 0;
};

// Appends one DiskInfo for every mount of an "sd" block device under "/run/media/udisk-sd".
void probe_usb_storage(std::vector<DiskInfo>& list);
