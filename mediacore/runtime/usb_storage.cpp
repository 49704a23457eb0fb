#include "mediacore/runtime/usb_storage.h"

#include <dirent.h>
#include <mntent.h>
#include <sys/statvfs.h>

#include <cstdio>

#include "platform/host_paths.h"

namespace {

bool block_names(std::vector<std::string>& names) {
    DIR* dir = opendir(host::device_path("/sys/block").c_str());
    if (!dir) return false;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.compare(0, 2, "sd") == 0) names.push_back(name);
    }
    closedir(dir);
    return true;
}

}  // namespace

void probe_usb_storage(std::vector<DiskInfo>& list) {
    std::vector<std::string> blocks;
    if (!block_names(blocks)) return;
    FILE* table = setmntent(host::device_path("/etc/mtab").c_str(), "r");
    if (!table) return;
    mntent entry{};
    char text[4096];
    while (getmntent_r(table, &entry, text, sizeof text)) {
        const std::string folder = entry.mnt_dir;
        if (folder.find("/run/media/udisk-sd") == std::string::npos) continue;
        for (const std::string& block : blocks) {
            if (folder.find(block) == std::string::npos) continue;
            DiskInfo disk;
            disk.name = block;
            disk.mount_path = host::device_path(folder);
            struct statvfs sizes {};
            if (statvfs(disk.mount_path.c_str(), &sizes) == 0) {
                disk.total_bytes = static_cast<uint64_t>(sizes.f_blocks) * sizes.f_frsize;
                disk.free_bytes = static_cast<uint64_t>(sizes.f_bfree) * sizes.f_frsize;
                disk.used_bytes = disk.total_bytes - disk.free_bytes;
                disk.used_percent =
                    disk.total_bytes == 0
                        ? 0
                        : static_cast<uint32_t>(disk.used_bytes * 100 / disk.total_bytes);
                list.push_back(disk);
            }
            break;
        }
    }
    endmntent(table);
}
