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
// /sys/block, /etc/mtab and each mount folder are read below the device root: a mount folder
// reached through a link is not listed, nor is anything when a table is; `refusal` (when given)
// then says which name led out ("/etc/mtab: /etc on its way is a link"), else stays empty.
void probe_usb_storage(std::vector<DiskInfo>& list, std::string* refusal = nullptr);
