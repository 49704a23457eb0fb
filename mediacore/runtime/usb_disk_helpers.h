// USB disk helpers of the command module: three disk slots filled from "df -h", record file
// names and a few look-ups. Nothing in the engine calls them.
#pragma once

#include <cstdint>
#include <string>

struct DiskSlot {
    bool present = false;
    bool not_writable = false;
    bool has_room = false;  // more than 99999 thousand bytes free
    uint32_t free_k = 0;    // thousands of bytes
    uint32_t total_k = 0;
    char mount[1024] = {};
};

constexpr int kDiskSlots = 3;

// A "df -h" size ("1.5G", "931M", "12K") in thousands of bytes. Answers the unit character; an
// unknown unit leaves the number unscaled. The unit is removed from `text` when it has a point.
char df_size_parse(char* text, double* value, char* unit);

const char* disk_slot_address(int i);  // the slot's mount folder, null outside 0-2
const DiskSlot* disk_slot_get(int i);  // null outside 0-2
int disk_slot_present(int i);
int disk_slot_not_writable(int i);  // 1 outside 0-2
int disk_slot_low_space(int i);     // 1 when the slot has no room (or is outside 0-2)
void disk_slots_clear();

// Runs "df -h" for the USB mount with its output replacing "/tmp/extendevinfo.txt" whole (never
// written through a link or into a FIFO there), reads that file's lines into the slots.
void disk_watch_refresh();
// The watcher: disk_watch_refresh every second while running. Start clears the slots, refreshes
// once and starts it (nothing when it runs); stop ends it and waits for it.
void disk_watch_thread();
void disk_watch_start();
void disk_watch_stop();
void udisk_ctrl_cb(int plugged);

// "<mount>/pemodaxV3/record/VID_YYYYMMDD_hhmmss.mp4" (or .flv) for a present, writable slot
// with room, creating the folder; false (and `out` untouched) otherwise.
bool record_file_name(int slot, bool flv, std::string& out);

// The largest seven-digit index at positions 7-13 of the names that begin with `prefix`.
int find_max_record_index(const char* folder, const char* prefix);

// The first output line of a shell command without its line end: 0, or -1.
int returned_value_from_popen_command(const char* command, char* out, int capacity);

// 0 when the file system mounted at the folder is FAT (vfat), -1 otherwise.
int check_if_disk_fat32(const char* mount_folder);
