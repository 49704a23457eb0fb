// Finding the mounted USB disks: block devices named "sd*" whose mount folder lies under a
// "/media/udisk" folder, with their sizes from statvfs.
//
// Paths are device paths (/sys/block, /etc/mtab and the mount folders resolve below the device
// root); the records keep the mount folder as the mount table names it.
#pragma once

#include <cstdint>

constexpr int kDiskScanMax = 32;

struct DiskScanRecord {
    char name[256];        // mount folder from its 13th character on, upper-cased
    char mount_path[256];  // as in the mount table
    char device[256];      // the mount table's file-system name, e.g. "/dev/sda1"
    int64_t total_bytes;
    int64_t free_bytes;
    int64_t used_bytes;
    int32_t usage_percent;
};
static_assert(sizeof(DiskScanRecord) == 800, "scan record layout");

// Fills up to kDiskScanMax records and stores their number in `*count`. A missing /sys/block or
// mount table is reported and gives no records; a mount whose statvfs fails is skipped.
void disk_scan(DiskScanRecord* records, int* count);

// The display name of a mount folder: from its 13th character on, upper-cased; "UNKNOWN" when the
// folder has fewer than 12 characters.
void disk_display_name(const char* mount_path, char* name, int size);

// Scans and prints every disk found; answers 0.
int disk_list_print();
