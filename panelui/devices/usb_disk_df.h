// The older way of filling the USB disk table, from the text of "df -h" (nothing in the program
// calls it; the table is normally filled by the scan of usb_disk_table.h).
#pragma once

#include <cstddef>

#include "panelui/devices/usb_disk_scan.h"

constexpr const char* kDfListFile = "/tmp/devinfo_tmp1.txt";
constexpr int kDfLinesMax = 6;

// Parses "df -h" lines (device, size, used, available, use%, mount point): from each of at most
// `max` (at most 6) lines with a device and a mount point it fills one record with the device, the
// mount folder, its display name and the size and available columns in bytes (a number with an
// optional fraction and a unit letter K, M, G or T; no letter counts as bytes). Lines with fewer
// columns or a size that is no number are skipped. Returns the number of records filled.
int df_lines_parse(const char* text, size_t length, DiskScanRecord* records, int max);

// Runs "df -h |grep /dev/sd" through the command runner with its output replacing
// /tmp/devinfo_tmp1.txt whole (common/command_output_file.h: never written through a link or into
// a FIFO at the name), waits 10 ms, reads that file (below the device root; "read udisk_info
// failed\r" when it cannot be opened or is no regular file, which is also named) and fills the
// disk table from its lines. 1 when a disk was found, else 0
// (the table is then all zero).
int disk_table_fill_from_df();
