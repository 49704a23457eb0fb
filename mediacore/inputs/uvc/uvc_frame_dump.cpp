#include "mediacore/inputs/uvc/uvc_frame_dump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/atomic_write.h"
#include "mediacore/runtime/console.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"

namespace {

// A descriptor on the regular file at the device path, never through a link; -1 (said) when the
// file cannot be opened or is not a regular file.
int open_regular(const char* path, int flags) {
    if (!path || !*path) {
        console_print("uvc dump: no file name\n");
        return -1;
    }
    const std::string resolved = host::device_path(path);
    const int fd = host::device_open(resolved, flags | O_NONBLOCK, 0644);
    if (fd < 0) {
        console_print("uvc dump: cannot open %s: %s\n", resolved.c_str(), std::strerror(errno));
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        console_print("uvc dump: %s is not a regular file\n", resolved.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

FILE* uvc_dump_open(const char* path) {
    // O_TRUNC is left to after the kind check, so a FIFO or device is never truncated or written.
    const int fd = open_regular(path, O_RDWR | O_CREAT);
    if (fd < 0) return nullptr;
    if (ftruncate(fd, 0) != 0) {
        ::close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, "wb+");
    if (!file) ::close(fd);
    return file;
}

void uvc_dump_close(FILE* file) {
    if (file) std::fclose(file);
}

int uvc_save_one_frame_raw(const uint8_t* data, size_t length) {
    const int fd = open_regular(kUvcFrameDumpPath, O_WRONLY | O_CREAT | O_APPEND);
    if (fd < 0) return -1;
    console_print("====dbg save1FrameRawData len:%d\n", static_cast<int>(length));
    const bool written = length == 0 || (data && fd_write_all(fd, data, length));
    ::close(fd);
    return written ? static_cast<int>(length) : -1;
}
