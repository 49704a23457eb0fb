// The table of up to six mounted USB disks, largest first, refreshed every 2 seconds by a
// background thread, and the formatting of the first disk.
//
// The scan thread builds a new table aside and swaps it in under a lock, so a reader never sees an
// entry half rewritten; readers get copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "panelui/devices/usb_disk_scan.h"

constexpr int kDiskTableEntries = 6;
// More free space than this (KiB) counts as enough for recording.
constexpr uint64_t kDiskSpaceOkKiB = 199999;
constexpr uint32_t kDiskRefreshPeriodMs = 2000;

struct DiskEntry {
    uint8_t valid;         // 1 when the entry holds a disk
    uint8_t not_writable;  // 1 when the mount folder fails a write-access check
    uint8_t space_ok;      // 1 when more than kDiskSpaceOkKiB are free
    uint8_t pad[5];
    uint64_t free_kib;
    uint64_t total_kib;
    char mount_path[1024];
    char device[256];
    uint8_t reserved[8];
};
static_assert(sizeof(DiskEntry) == 1312, "disk entry layout");
static_assert(offsetof(DiskEntry, free_kib) == 8 && offsetof(DiskEntry, total_kib) == 16 &&
                  offsetof(DiskEntry, mount_path) == 24 && offsetof(DiskEntry, device) == 1048,
              "disk entry layout");

// Scans and rebuilds the table; 1 when at least one disk was found, else 0 (table all zero).
int disk_table_refresh();
// Rebuilds the table from given scan records (the second half of a refresh).
int disk_table_fill(const DiskScanRecord* records, int count);
void disk_table_clear();
// Counts the changes of the recording disk's status (slot 0: a disk or none, and which); any
// thread may read it.
uint32_t disk_status_changes();

// Entry i (0-5), none outside.
std::optional<DiskEntry> disk_entry_get(int i);
// The valid byte of entry i; 0 outside 0-5.
int disk_valid(int i);
// The mount folder of entry i; none outside 0-5.
std::optional<std::string> disk_mount_path(int i);
// 1 when entry i has not enough free space; 0 outside 0-5.
int disk_free_low(int i);

// Starts the scan thread once: clears the table, refreshes it, then refreshes every 2 seconds.
void disk_scan_start();
// Lets the scan thread end and waits for it.
void disk_scan_stop();
bool disk_scan_running();

// Refreshes the table and, when a disk is found, unmounts and formats (FAT, label "udisk") the
// device of entry 0. The device path goes to umount and mkfs.fat as an argument, never through a
// shell line; a device name that is no absolute path is refused.
void disk_format();
