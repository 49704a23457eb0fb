/*
 * Each call goes either to the kernel or to the fake camera. stat and open choose by path: off the
 * device they look below the device root and try to parse the file there as a camera description.
 * The later calls have no path, so they ask the fake whether the descriptor or mapping is one of
 * its own and otherwise fall through to the kernel. Callers reach the functions through an atomic
 * pointer to the table in use, which is the only state that changes here.
 */
#include "platform/v4l2/v4l2_ops.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/device_open.h"
#include "platform/host_paths.h"
#include "platform/v4l2/fake_camera.h"

namespace {

constexpr size_t kDescriptionMax = 64 * 1024;

std::string resolved(const char* path) {
    return host::on_device() ? std::string(path) : host::device_path(path);
}

// The description at a resolved path, when that is a regular file that parses as one.
bool read_description(const std::string& path, FakeCameraDescription* d) {
    struct stat st {};
    // The type is checked before the open, so a device node or pipe is never opened as text. The
    // size limit bounds the allocation below.
    if (host::device_stat(path, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > off_t(kDescriptionMax))
        return false;
    FILE* f = host::device_fopen(path, "r");
    if (!f) return false;
    std::string text(size_t(st.st_size), '\0');
    const size_t got = fread(&text[0], 1, text.size(), f);
    fclose(f);
    // fread may return less than stat promised, for instance when the file shrank in between; the
    // unread zero bytes must not reach the parser.
    text.resize(got);
    std::string error;
    // A file that does not parse is reported and then treated as no camera: sys_open goes on to
    // the kernel open and sys_stat leaves the type alone.
    if (!fake_camera_parse(text, d, &error)) {
        fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

int sys_stat(const char* path, struct stat* st) {
    const std::string at = resolved(path);
    // Below the device root; on the device /dev/videoN is the kernel's own name.
    if (host::device_stat(at, st, true) != 0) return -1;
    FakeCameraDescription d;
    if (!host::on_device() && read_description(at, &d)) {
        // Only the type bits change and the permissions stay: mode 0100644 becomes 0020644.
        st->st_mode = (st->st_mode & ~S_IFMT) | S_IFCHR;
        st->st_rdev = makedev(81, 0);
    }
    return 0;
}

int sys_open(const char* path, int flags) {
    const std::string at = resolved(path);
    FakeCameraDescription d;
    if (!host::on_device() && read_description(at, &d)) return fake_camera_open(at, d);
    return host::device_open_kernel(at, flags);
}

int sys_close(int fd) {
    return fake_camera_close(fd) ? 0 : ::close(fd);
}

int sys_ioctl(int fd, unsigned long request, void* arg) {
    if (fake_camera_owns(fd)) return fake_camera_ioctl(fd, request, arg);
    return ::ioctl(fd, request, arg);
}

void* sys_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    if (fake_camera_owns(fd)) return fake_camera_mmap(fd, length, offset);
    return ::mmap(addr, length, prot, flags, fd, offset);
}

int sys_munmap(void* addr, size_t length) {
    return fake_camera_munmap(addr, length) ? 0 : ::munmap(addr, length);
}

int sys_select(int nfds, fd_set* read, fd_set* write, fd_set* except, struct timeval* timeout) {
    // An unplugged fake camera fails select, as a vanished device does.
    for (int fd = 0; read && fd < nfds; ++fd)
        if (FD_ISSET(fd, read) && fake_camera_owns(fd) && !fake_camera_present(fd)) {
            errno = ENODEV;
            return -1;
        }
    return ::select(nfds, read, write, except, timeout);
}

const V4l2Ops kSystemOps = {sys_stat, sys_open,   sys_close, sys_ioctl,
                            sys_mmap, sys_munmap, sys_select};
std::atomic<const V4l2Ops*> g_ops{&kSystemOps};

}  // namespace

const V4l2Ops& v4l2_ops() {
    return *g_ops.load();
}

const V4l2Ops* v4l2_ops_install(const V4l2Ops* ops) {
    // The stored pointer is never null, so v4l2_ops() can dereference it unchecked. The table is
    // not copied and must outlive its use.
    return g_ops.exchange(ops ? ops : &kSystemOps);
}

const V4l2Ops& v4l2_system_ops() {
    return kSystemOps;
}
