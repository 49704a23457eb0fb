#include "platform/testing/own_tmpfs.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace testing_support {

OwnTmpfs::OwnTmpfs(const std::string& mount_point, uint64_t bytes) : mount_point_(mount_point) {
    std::error_code error;
    std::filesystem::create_directories(mount_point, error);
    old_namespace_ = open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
    if (old_namespace_ < 0 || unshare(CLONE_NEWNS) != 0) {
        why_ = std::string("no mount namespace of the test's own: ") + std::strerror(errno);
        return;
    }
    own_namespace_ = true;
    // Nothing mounted here reaches the namespace the machine runs in.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why_ = std::string("the namespace's mounts stay shared: ") + std::strerror(errno);
        return;
    }
    const std::string size = "size=" + std::to_string(bytes);
    if (mount("tmpfs", mount_point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) != 0) {
        why_ = std::string("no tmpfs: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

OwnTmpfs::~OwnTmpfs() {
    if (mounted_) umount2(mount_point_.c_str(), MNT_DETACH);
    // Fails while a thread started meanwhile still shares this one's namespace; it then stays
    // in the private one, which holds the same mounts as the machine's but the tmpfs.
    if (own_namespace_) setns(old_namespace_, CLONE_NEWNS);
    if (old_namespace_ >= 0) close(old_namespace_);
}

uint64_t OwnTmpfs::free_bytes() const {
    struct statvfs st {};
    if (!mounted_ || statvfs(mount_point_.c_str(), &st) != 0) return 0;
    return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

bool OwnTmpfs::fill(uint64_t keep) {
    if (!mounted_) return false;
    const int fd = open((mount_point_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat st {};
    off_t at = fstat(fd, &st) == 0 ? st.st_size : 0;
    // Writers on the disk take room meanwhile: what they took is asked for again, with less.
    bool full = false;
    for (int turn = 0; turn < 10000 && !full; ++turn) {
        const uint64_t available = free_bytes();
        if (available <= keep) {
            full = true;
            break;
        }
        uint64_t want = available - keep;
        while (fallocate(fd, 0, at, static_cast<off_t>(want)) != 0) {
            if (errno != ENOSPC) {
                close(fd);
                return false;
            }
            if (want <= 4096) {
                full = true;
                break;
            }
            want /= 2;
        }
        if (!full) at += static_cast<off_t>(want);
    }
    close(fd);
    return full;
}

}  // namespace testing_support
