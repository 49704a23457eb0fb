/*
 * Finds the mounted USB disks by joining two sources: the "sd" names in /sys/block, and the mount
 * table, whose entries are kept when their folder holds both "/media/udisk" and one of those
 * names. Each kept mount is measured with statvfs and becomes one record in the caller's array.
 * What is opened goes through the device-root helpers, while the records keep the paths as the
 * mount table spells them. Nothing is remembered between two scans.
 */
#include "panelui/devices/usb_disk_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <mntent.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/device_refusal.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"

namespace {

// A longer source is cut to size - 1 characters and the result still ends in a zero byte, so the
// fields of a record can be read as strings. `size` must be at least 1.
void copy_text(char* dst, int size, const char* src) {
    std::snprintf(dst, static_cast<size_t>(size), "%s", src);
}

// An empty list stands for no disk as well as for a folder that could not be opened; disk_scan
// treats both as nothing to find.
std::vector<std::string> block_device_names() {
    std::vector<std::string> names;
    // A linked /sys/block would list the block devices of another tree.
    std::string folder = host::device_path("/sys/block");
    DIR* dir = host::device_opendir(folder);
    if (!dir) {
        // A refusal is told by its own limited line, not again at every scan.
        if (!device_refusal_tell(folder, errno)) perror("opendir /sys/block failed");
        return names;
    }
    while (dirent* entry = readdir(dir)) {
        // Tested before a name is added, so the list ends at 32 names.
        if (names.size() >= kDiskScanMax) break;
        if (std::strncmp(entry->d_name, "sd", 2) == 0) names.emplace_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

// The name may stand anywhere in the mount folder: with "sda" in the list, "/media/udisk/sda1"
// matches. The device column of the mount table is not consulted.
bool names_a_block_device(const std::string& mount_path, const std::vector<std::string>& names) {
    for (const auto& name : names)
        if (mount_path.find(name) != std::string::npos) return true;
    return false;
}

}  // namespace

// "/media/udisk" is 12 characters long, so "/media/udisk/sda1" becomes "/SDA1", and a folder of
// exactly 12 characters gives an empty name.
void disk_display_name(const char* mount_path, char* name, int size) {
    size_t length = std::strlen(mount_path);
    if (length < 12) {
        copy_text(name, size, "UNKNOWN");
        return;
    }
    copy_text(name, size, mount_path + 12);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 would be where char is signed.
    for (char* p = name; *p; ++p)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

// `records` must have room for kDiskScanMax entries. The count is zeroed first, so an early return
// leaves a valid empty result.
void disk_scan(DiskScanRecord* records, int* count) {
    *count = 0;
    std::vector<std::string> names = block_device_names();
    if (names.empty()) return;

    // The device's /etc/mtab is its system's link to the kernel's table; below a device root a
    // link on the way would hand over a table of mounts from outside.
    std::string table = host::device_path("/etc/mtab");
    const int table_fd = host::device_open_kernel(table, O_RDONLY);
    // On success the stream owns the descriptor and endmntent closes both; when fdopen fails the
    // descriptor is still ours and must be closed below.
    FILE* mounts = table_fd >= 0 ? fdopen(table_fd, "r") : nullptr;
    if (!mounts) {
        const bool refused = device_refusal_tell(table, errno);
        if (table_fd >= 0) close(table_fd);
        if (!refused) perror("setmntent /etc/mtab failed");
        return;
    }
    mntent entry{};
    char line[4096];
    // The count is tested first, so a full array ends the loop before another entry is read. The
    // strings of `entry` lie in `line` and are overwritten by the next call, hence the copies into
    // the record.
    while (*count < kDiskScanMax && getmntent_r(mounts, &entry, line, sizeof line)) {
        std::string mount_path = entry.mnt_dir;
        if (mount_path.find("/media/udisk") == std::string::npos) continue;
        if (!names_a_block_device(mount_path, names)) continue;
        // The mount folder too: a linked one measures a disk outside the root.
        const std::string mount = host::device_path(mount_path);
        struct statvfs fs {};
        if (host::device_statvfs(mount, &fs) != 0) {
            if (!device_refusal_tell(mount, errno)) perror("statvfs failed");
            // The count has not been raised yet, so the next mount takes this slot and the records
            // stay without gaps.
            continue;
        }
        DiskScanRecord& r = records[*count];
        std::memset(&r, 0, sizeof r);
        disk_display_name(entry.mnt_dir, r.name, sizeof r.name);
        copy_text(r.mount_path, sizeof r.mount_path, entry.mnt_dir);
        copy_text(r.device, sizeof r.device, entry.mnt_fsname);
        // Widened before multiplying, since the product can pass 32 bits where these fields are
        // that narrow. f_blocks and f_bfree are both counted in units of f_frsize.
        uint64_t total = static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize;
        uint64_t free = static_cast<uint64_t>(fs.f_bfree) * fs.f_frsize;
        r.total_bytes = static_cast<int64_t>(total);
        r.free_bytes = static_cast<int64_t>(free);
        r.used_bytes = static_cast<int64_t>(total - free);
        if (total > 0) {
            // Adding 0.5 rounds to the nearest percent: 1000 bytes with 255 free give 74.5, stored
            // as 75. A total of 0 skips the division and leaves the 0 from the memset.
            int usage = static_cast<int>(static_cast<double>(total - free) * 100.0 / total + 0.5);
            r.usage_percent = usage > 100 ? 100 : usage;
        }
        ++*count;
    }
    endmntent(mounts);
}

int disk_list_print() {
    std::vector<DiskScanRecord> disks(kDiskScanMax);
    int count = 0;
    disk_scan(disks.data(), &count);
    std::printf("Found %d valid disk(s):\n", count);
    for (int i = 0; i < count; ++i) {
        const DiskScanRecord& d = disks[static_cast<size_t>(i)];
        std::printf("========== Disk %d ==========\n", i + 1);
        std::printf("Name: %s\n", d.name);
        std::printf("Mount Path: %s\n", d.mount_path);
        std::printf("Mount fsname: %s\n", d.device);
        std::printf("Total Capacity: %lld bytes\n", static_cast<long long>(d.total_bytes));
        std::printf("Remaining Capacity: %lld bytes\n", static_cast<long long>(d.free_bytes));
        std::printf("Used Capacity: %lld bytes\n", static_cast<long long>(d.used_bytes));
        std::printf("Usage Rate: %d%%\n", d.usage_percent);
    }
    std::fflush(stdout);
    return 0;
}
