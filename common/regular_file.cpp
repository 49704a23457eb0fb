/*
 * Hands out a file only after its open descriptor has proved to be a regular one. open_regular
 * makes that check for both open functions; the reading one then adds the size limit, and the
 * writing one empties the file if asked. regular_file_read builds on the reading open, and
 * regular_file_read_named adds the log text. A descriptor that is returned belongs to the caller,
 * while the failure paths close it here.
 */
#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/device_open.h"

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
        case RegularFileResult::LeavesRoot:
            return "leaves the device root";
    }
    return "cannot be read";
}

std::string regular_file_refusal(const std::string& path, RegularFileResult result) {
    std::string text = regular_file_result_text(result);
    if (result == RegularFileResult::LeavesRoot) {
        // The path is looked at again, after the refusal, so the answer may be empty; the plain
        // text then stands alone.
        const std::string way = host::device_path_refusal(path);
        return way.empty() ? text : text + " (" + way + ")";
    }
    const char* kind = result == RegularFileResult::NotRegular ? file_kind_text(path) : nullptr;
    if (kind) text += std::string(" (") + kind + ")";
    return text;
}

namespace {

// Opens with `flags` plus no link, no wait on a FIFO and close-on-exec, and keeps the descriptor
// only when fstat finds a regular file there; -1 with `why` otherwise.
int open_regular(const std::string& path, int flags, RegularFileResult& why, struct stat* st) {
    const int fd = host::device_open(path, flags | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) {
        // Saved at once, since the calls below may change errno.
        const int error = errno;
        // A link at a folder on the way (or a "..") is told apart from one at the name itself.
        const bool on_the_way =
            (error == ELOOP || error == EXDEV || error == ENOTDIR) &&
            host::device_path_refusal(path).find("on its way") != std::string::npos;
        // This test comes first because ELOOP and ENOTDIR have a second meaning below. Without a
        // link or ".." on the way, ENOTDIR means a plain file stands where a folder is needed, so
        // the name is missing. ELOOP is then a link at the name itself, ENXIO for example a FIFO
        // opened for writing with no reader, and EISDIR a folder opened for writing.
        if (on_the_way)
            why = RegularFileResult::LeavesRoot;
        else if (error == ENOENT || error == ENOTDIR)
            why = RegularFileResult::Missing;
        else if (error == ELOOP || error == ENXIO || error == EISDIR)
            why = RegularFileResult::NotRegular;
        else
            why = RegularFileResult::Unreadable;
        return -1;
    }
    if (::fstat(fd, st) != 0) {
        ::close(fd);
        why = RegularFileResult::Unreadable;
        return -1;
    }
    // A folder or a FIFO opens for reading without an error, so the open alone does not rule them
    // out.
    if (!S_ISREG(st->st_mode)) {
        ::close(fd);
        why = RegularFileResult::NotRegular;
        return -1;
    }
    // Clears only O_NONBLOCK and keeps the other status flags as they were read.
    const int now = ::fcntl(fd, F_GETFL);
    if (now >= 0) ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
    why = RegularFileResult::Ok;
    return fd;
}

}  // namespace

int regular_file_open(const std::string& path, uint64_t max_bytes, RegularFileResult* result,
                      uint64_t* size) {
    RegularFileResult local;
    // The caller may pass no result; the local one then takes the reason.
    RegularFileResult& why = result ? *result : local;
    struct stat st {};
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one.
    const int fd = open_regular(path, O_RDONLY, why, &st);
    if (fd < 0) return -1;
    // The sign is tested before the cast, which would turn a negative size into a huge one. A file
    // of exactly max_bytes is taken.
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > max_bytes) {
        ::close(fd);
        why = RegularFileResult::TooLarge;
        return -1;
    }
    if (size) *size = static_cast<uint64_t>(st.st_size);
    return fd;
}

int regular_file_open_write(const std::string& path, RegularFileWrite how,
                            RegularFileResult* result) {
    RegularFileResult local;
    RegularFileResult& why = result ? *result : local;
    struct stat st {};
    const bool create = how == RegularFileWrite::CreateEmpty;
    // Without O_CREAT a missing file is reported as Missing for Existing. That mode also empties
    // nothing, so a shorter text written over a longer one leaves the old tail behind it.
    const int fd = open_regular(path, create ? O_WRONLY | O_CREAT : O_RDWR, why, &st);
    if (fd < 0) return -1;
    // Emptied only now: an O_TRUNC at the open would act before the kind is known.
    if (create && st.st_size > 0 && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        why = RegularFileResult::Unreadable;
        return -1;
    }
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
    // With max_bytes 100 and a size of 10, the buffer has 11 bytes; the first read brings 10 and
    // the next one 0, which ends the loop. If the file has grown, byte 11 fills the buffer, which
    // becomes 101 bytes, and a 101st byte read makes it TooLarge. The buffer is always larger than
    // what was read, so a read of 0 means the end of the file.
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
    // After a failure the caller's text stays as it was, never half filled.
    if (result != RegularFileResult::Ok) return result;
    bytes.resize(got);
    if (text) *text = std::move(bytes);
    return RegularFileResult::Ok;
}

RegularFileResult regular_file_read_named(const std::string& path, size_t max_bytes,
                                          std::string* text, std::string* refusal) {
    const RegularFileResult result = regular_file_read(path, max_bytes, text);
    // Cleared first, so no text from an earlier call remains. Unlike text, refusal must not be
    // null.
    refusal->clear();
    if (result != RegularFileResult::Ok && result != RegularFileResult::Missing)
        *refusal = path + " refused: " + regular_file_refusal(path, result);
    return result;
}

bool regular_file_is(const std::string& path) {
    struct stat st {};
    return host::device_stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

const char* file_kind_text(const std::string& path) {
    struct stat st {};
    // A failed lookup for another reason, such as a folder that may not be searched, gives nullptr
    // as well.
    if (host::device_stat(path, &st) != 0) return nullptr;
    if (S_ISLNK(st.st_mode)) return "a link";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "a regular file";
}
