#include "platform/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/device_open.h"

namespace {

// The log file itself, for appending: never through a link planted at its name, and never a FIFO
// or device standing there (the non-blocking open cannot stall on a FIFO without a reader), and
// never through a link at a folder on its way out of the device root.
int append_open(const std::string& path, struct stat* st) {
    const int fd = host::device_open(path, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK, 0644);
    if (fd < 0) return -1;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool bounded_append(const std::string& path, const std::string& text, size_t half_limit) {
    struct stat st {};
    int fd = append_open(path, &st);
    if (fd < 0) return false;
    const size_t size = static_cast<size_t>(st.st_size);
    if (size > 0 && size + text.size() > half_limit) {
        ::close(fd);
        // A rename moves whatever is at the name; it never writes through a link.
        std::string name;
        const int folder = host::device_folder_open(path, &name);
        if (folder >= 0) {
            ::renameat(folder, name.c_str(), folder, (name + ".1").c_str());
            ::close(folder);
        }
        fd = append_open(path, &st);
        if (fd < 0) return false;
    }
    const bool written = write_all(fd, text);
    return ::close(fd) == 0 && written;
}
