/*
 * Replaces a file by filling a temporary beside it, syncing that and renaming it over the name.
 * atomic_write only supplies fd_write_all as the fill; atomic_write_from does the rest, relative
 * to one folder descriptor opened at the start. Once the temporary is open, a failure at any step
 * up to the rename leads to one exit that unlinks it and reports the first errno.
 */
#include "common/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/device_open.h"

namespace {

constexpr char kTempSuffix[] = ".tmp";
constexpr mode_t kFileMode = 0644;

int temp_create(int folder, const std::string& temp) {
    return ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    kFileMode);
}

// Makes the rename itself durable; the file is complete either way.
void folder_sync(int folder) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The rename has already taken effect, so a folder that cannot be synced does not turn the
    // result into a failure.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string atomic_write_temp_path(const std::string& path) {
    return path + kTempSuffix;
}

bool fd_write_all(int fd, const void* data, size_t length) {
    const char* at = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd, at, length);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, since retrying without progress could loop forever.
        if (n <= 0) return false;
        at += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool atomic_write(const std::string& path, const void* data, size_t length, int* error) {
    return atomic_write_from(
        path, [&](int fd) { return fd_write_all(fd, data, length); }, error);
}

bool atomic_write_from(const std::string& path, const std::function<bool(int fd)>& fill,
                       int* error) {
    // The folder is taken once, below the device root with no link on the way; the temporary,
    // the rename and the sync all act in that very folder.
    std::string name;
    const int folder = host::device_folder_open(path, &name);
    if (folder < 0) {
        if (error) *error = errno;
        return false;
    }
    const std::string temp = atomic_write_temp_path(name);
    int fd = temp_create(folder, temp);
    if (fd < 0 && errno == EEXIST) {
        // A leftover or a planted entry: unlink removes a link itself, never its target.
        ::unlinkat(folder, temp.c_str(), 0);
        // One retry only: a folder at this name survives the unlink, and the call then fails with
        // EEXIST.
        fd = temp_create(folder, temp);
    }
    if (fd < 0) {
        if (error) *error = errno;
        ::close(folder);
        return false;
    }
    // Cleared so that a fill returning false without setting errno is reported as EIO, not as some
    // older error.
    errno = 0;
    bool ok = fill(fd) && ::fsync(fd) == 0;
    int failure = ok ? 0 : errno;
    // close can report a late write error, so it is checked before the rename; an earlier failure
    // keeps its own errno.
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok && ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        ::unlinkat(folder, temp.c_str(), 0);
        ::close(folder);
        if (error) *error = failure ? failure : EIO;
        return false;
    }
    folder_sync(folder);
    ::close(folder);
    return true;
}

std::string atomic_write_error_text(const std::string& path, int error) {
    const std::string way =
        error == ELOOP || error == EXDEV ? host::device_path_refusal(path) : std::string();
    // Relies on the wording device_path_refusal returns; text with neither phrase falls through to
    // strerror.
    if (way.find("on its way") != std::string::npos || way.find("'..'") != std::string::npos)
        return "leaves the device root (" + way + ")";
    return std::strerror(error);
}

int atomic_write_leftovers_remove(const std::string& folder, const std::string& name_prefix) {
    const int fd = host::device_open(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return 0;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    // Names are gathered first so that no entry is removed while readdir is still walking the
    // folder.
    std::vector<std::string> leftovers;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, name_prefix.size(), name_prefix) == 0 && ends_with(name, kTempSuffix))
            leftovers.push_back(name);
    }
    int removed = 0;
    for (const std::string& name : leftovers) {
        // The stream from fdopendir owns fd, which stays usable here until closedir closes it.
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode) &&
            ::unlinkat(fd, name.c_str(), 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}
