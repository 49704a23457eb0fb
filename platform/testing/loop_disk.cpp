/*
 * Makes an image file, formats it as ext4 and mounts it through shell commands; the destructor
 * undoes this, guided by mounted_.
 */
#include "platform/testing/loop_disk.h"

#include <sys/mount.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace testing_support {

LoopDisk::LoopDisk(const std::string& image, const std::string& mount_point, int megabytes)
    : image_(image), mount_point_(mount_point) {
    std::filesystem::create_directories(mount_point);
    const std::string make = "truncate -s " + std::to_string(megabytes) + "M '" + image +
                             "' && mkfs.ext4 -q -F '" + image + "' >/dev/null 2>&1 && " +
                             "mount -o loop '" + image + "' '" + mount_point + "' 2>/dev/null";
    // The commands are chained, so a zero status means that all three succeeded.
    mounted_ = std::system(make.c_str()) == 0;
}

LoopDisk::~LoopDisk() {
    // A detached mount leaves the folder tree at once, even while files on it are open.
    if (mounted_) umount2(mount_point_.c_str(), MNT_DETACH);
    std::remove(image_.c_str());
}

bool LoopDisk::fill(uint64_t keep) {
    const std::filesystem::space_info space = std::filesystem::space(mount_point_);
    // With 50 MB available and 10 MB to keep, the filler takes 40 MB; with 10 MB or less available
    // there is nothing to take.
    if (space.available <= keep) return true;
    const std::string command =
        "fallocate -l " + std::to_string(space.available - keep) + " '" + mount_point_ + "/filler'";
    return std::system(command.c_str()) == 0;
}

}  // namespace testing_support
