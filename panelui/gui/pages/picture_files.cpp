#include "panelui/gui/pages/picture_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "common/atomic_write.h"
#include "common/regular_file.h"
#include "platform/command_runner.h"
#include "platform/device_open.h"

namespace {

struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

// Reads up to `size` bytes; fewer only at the end of the file or on an error (-1).
ssize_t read_full(int fd, char* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

}  // namespace

bool compareFiles(const std::string& first, const std::string& second) {
    struct stat a {
    }, b{};
    if (host::device_stat(first, &a) != 0) {
        std::perror("stat 1 error");
        std::printf("file 1:%s\r\n", first.c_str());
        return false;
    }
    if (host::device_stat(second, &b) != 0) {
        std::perror("stat 2 error");
        std::printf("file2:%s\r\n", second.c_str());
        return false;
    }
    std::printf("file 1%s size =%d,file 2%s size =%d\r\n", first.c_str(),
                static_cast<int>(a.st_size), second.c_str(), static_cast<int>(b.st_size));
    bool same = a.st_size == b.st_size;
    if (same) {
        // Only two regular files go to the comparison, so a FIFO or device cannot hold it up.
        const Fd fa(regular_file_open(first, kPictureMaxBytes, nullptr));
        const Fd fb(regular_file_open(second, kPictureMaxBytes, nullptr));
        // cmp is run only when both names were opened through the opener as regular files.
        same = fa.fd >= 0 && fb.fd >= 0 &&
               host::exec_argv({"cmp", "-s", first, second}, host::Sandbox::Run) == 0;
    }
    std::printf("---%s--res = %d\r\n", __func__, same ? 1 : 0);
    return same;
}

bool file_copy_replace(const std::string& from, const std::string& to) {
    RegularFileResult refused;
    Fd in(regular_file_open(from, kPictureMaxBytes, &refused));
    if (in.fd < 0) {
        std::printf("picture %s refused: %s\n", from.c_str(), regular_file_result_text(refused));
        return false;
    }
    return atomic_write_from(to, [&](int out) {
        std::vector<char> buffer(65536);
        for (;;) {
            const ssize_t n = read_full(in.fd, buffer.data(), buffer.size());
            if (n < 0) return false;
            if (n == 0) break;
            if (!fd_write_all(out, buffer.data(), static_cast<size_t>(n))) return false;
        }
        // Pictures are readable by all whatever the umask, as they always were.
        return fchmod(out, 0644) == 0;
    });
}
