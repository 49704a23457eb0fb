#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

const char* regular_file_result_text(RegularFileResult result) {
    switch (result) {
        case RegularFileResult::Ok:
            return "ok";
        case RegularFileResult::Missing:
            return "no such file";
        case RegularFileResult::NotRegular:
            return "not a regular file";
        case RegularFileResult::TooLarge:
            return "file too large";
        case RegularFileResult::Unreadable:
            return "cannot be read";
    }
    return "cannot be read";
}

int regular_file_open(const std::string& path, uint64_t max_bytes, RegularFileResult* result,
                      uint64_t* size) {
    RegularFileResult local;
    RegularFileResult& why = result ? *result : local;
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            why = RegularFileResult::Missing;
        else if (errno == ELOOP || errno == ENXIO || errno == EISDIR)
            why = RegularFileResult::NotRegular;
        else
            why = RegularFileResult::Unreadable;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        why = RegularFileResult::Unreadable;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        why = RegularFileResult::NotRegular;
        return -1;
    }
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > max_bytes) {
        ::close(fd);
        why = RegularFileResult::TooLarge;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (size) *size = static_cast<uint64_t>(st.st_size);
    why = RegularFileResult::Ok;
    return fd;
}

RegularFileResult regular_file_read(const std::string& path, size_t max_bytes, std::string* text) {
    RegularFileResult result;
    uint64_t size = 0;
    const int fd = regular_file_open(path, max_bytes, &result, &size);
    if (fd < 0) return result;
    std::string bytes;
    bytes.resize(static_cast<size_t>(size) + 1);  // one more: a file that grew is noticed
    size_t got = 0;
    result = RegularFileResult::Ok;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, &bytes[got], bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = RegularFileResult::Unreadable;
            break;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
        if (got > max_bytes) {
            result = RegularFileResult::TooLarge;
            break;
        }
        if (got == bytes.size()) bytes.resize(std::min(bytes.size() + 4096, max_bytes + 1));
    }
    ::close(fd);
    if (result != RegularFileResult::Ok) return result;
    bytes.resize(got);
    if (text) *text = std::move(bytes);
    return RegularFileResult::Ok;
}

bool regular_file_is(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

const char* file_kind_text(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return nullptr;
    if (S_ISLNK(st.st_mode)) return "a link";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "a regular file";
}
