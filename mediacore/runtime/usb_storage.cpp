/*
 * Joins two tables: the "sd" names in /sys/block and the mounts in /etc/mtab. A mount under the
 * USB prefix whose folder contains one of the names is opened, measured through that descriptor
 * and appended to the caller's list, which is not cleared first. If either table cannot be opened,
 * nothing is appended. The reason for a refused path travels back through `why`.
 */
#include "mediacore/runtime/usb_storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <mntent.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>

#include "platform/device_open.h"
#include "platform/host_paths.h"

namespace {

// "<device path>: <why>" for a name that leads out of the device root ("<why>" alone where it
// names the path itself); empty otherwise.
std::string leaving(const std::string& device, const std::string& resolved) {
    const std::string way = host::device_path_refusal(resolved);
    // A reason that already begins with the device path is returned as it is, so the path is not
    // named twice.
    if (way.empty() || way.rfind(device + " ", 0) == 0) return way;
    return device + ": " + way;
}

bool block_names(std::vector<std::string>& names, std::string* refusal) {
    const std::string folder = host::device_path("/sys/block");
    DIR* dir = host::device_opendir(folder, true);
    if (!dir) {
        *refusal = leaving("/sys/block", folder);
        return false;
    }
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.compare(0, 2, "sd") == 0) names.push_back(name);
    }
    closedir(dir);
    return true;
}

}  // namespace

void probe_usb_storage(std::vector<DiskInfo>& list, std::string* refusal) {
    std::string ignored;
    std::string& why = refusal ? *refusal : ignored;
    why.clear();
    std::vector<std::string> blocks;
    if (!block_names(blocks, &why)) return;
    const std::string mtab = host::device_path("/etc/mtab");
    // On the device /etc/mtab is the kernel's link to /proc/self/mounts.
    FILE* table = host::device_fopen(mtab, "r", true);
    if (!table) {
        why = leaving("/etc/mtab", mtab);
        return;
    }
    mntent entry{};
    char text[4096];
    while (getmntent_r(table, &entry, text, sizeof text)) {
        // Copied, because entry points into `text`, which the next getmntent_r call overwrites.
        const std::string folder = entry.mnt_dir;
        if (folder.find("/run/media/udisk-sd") == std::string::npos) continue;
        for (const std::string& block : blocks) {
            // Matched as a substring: "/run/media/udisk-sda1" contains "sda".
            if (folder.find(block) == std::string::npos) continue;
            DiskInfo disk;
            disk.name = block;
            disk.mount_path = host::device_path(folder);
            // Measured through the folder as resolved below the root, never through a link.
            const int fd = host::device_open(disk.mount_path, O_PATH | O_DIRECTORY);
            struct statvfs sizes {};
            if (fd < 0) {
                const std::string way = leaving(folder, disk.mount_path);
                // With several refused folders the last one is reported; the scan goes on.
                if (!way.empty()) why = way;
            }
            if (fd >= 0 && fstatvfs(fd, &sizes) == 0) {
                // statvfs counts blocks in units of f_frsize, not f_bsize.
                disk.total_bytes = static_cast<uint64_t>(sizes.f_blocks) * sizes.f_frsize;
                disk.free_bytes = static_cast<uint64_t>(sizes.f_bfree) * sizes.f_frsize;
                disk.used_bytes = disk.total_bytes - disk.free_bytes;
                // Whole percent, rounded down: 2 of 3 GB used gives 66. An empty file system would
                // divide by zero.
                disk.used_percent =
                    disk.total_bytes == 0
                        ? 0
                        : static_cast<uint32_t>(disk.used_bytes * 100 / disk.total_bytes);
                list.push_back(disk);
            }
            if (fd >= 0) ::close(fd);
            // The first name that fits ends the search, measured or not, so a mount is listed at
            // most once.
            break;
        }
    }
    endmntent(table);
}
