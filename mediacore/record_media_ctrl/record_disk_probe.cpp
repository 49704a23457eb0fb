/*
 * Lists the mounted USB disks with their sizes. It first collects the block devices whose names
 * begin with "sd", then keeps the mount table lines whose mount point lies under the udisk folder
 * and contains one of those names.
 */
#include "mediacore/record_media_ctrl/record_disk_probe.h"

#include <dirent.h>
#include <sys/statvfs.h>

#include <fstream>
#include <sstream>

#include "platform/host_paths.h"

std::vector<RecordDisk> record_probe_usb_disks() {
    std::vector<RecordDisk> disks;
    std::vector<std::string> devices;
    if (DIR* dir = opendir(host::device_path("/sys/block").c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.compare(0, 2, "sd") == 0) devices.push_back(name);
        }
        closedir(dir);
    }
    if (devices.empty()) return disks;
    std::ifstream mtab(host::device_path("/etc/mtab"));
    std::string line;
    while (std::getline(mtab, line)) {
        std::istringstream fields(line);
        std::string device, mount;
        if (!(fields >> device >> mount)) continue;
        if (mount.find("/run/media/udisk-sd") == std::string::npos) continue;
        bool ours = false;
        // A substring match, so the device "sda" also covers the partition mounted at
        // "/run/media/udisk-sda1".
        for (const std::string& name : devices)
            if (mount.find(name) != std::string::npos) ours = true;
        if (!ours || mount[0] != '/') continue;
        RecordDisk disk;
        disk.mount_path = host::device_path(mount);
        struct statvfs vfs {};
        if (statvfs(disk.mount_path.c_str(), &vfs) != 0) continue;
        // Widened before multiplying, since 2,000,000 blocks of 4096 bytes make 8,192,000,000,
        // more than 32 bits hold.
        disk.total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
        disk.free = static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize;
        disks.push_back(disk);
    }
    return disks;
}
