#include "common/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr char kTempSuffix[] = ".tmp";
constexpr mode_t kFileMode = 0644;

int temp_create(const std::string& temp) {
    return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
}

// Makes the rename itself durable; the file is complete either way.
void folder_sync(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    const std::string temp = atomic_write_temp_path(path);
    int fd = temp_create(temp);
    if (fd < 0 && errno == EEXIST) {
        // A leftover or a planted entry: unlink removes a link itself, never its target.
        ::unlink(temp.c_str());
        fd = temp_create(temp);
    }
    if (fd < 0) {
        if (error) *error = errno;
        return false;
    }
    errno = 0;
    bool ok = fill(fd) && ::fsync(fd) == 0;
    int failure = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        if (error) *error = failure ? failure : EIO;
        return false;
    }
    folder_sync(path);
    return true;
}

int atomic_write_leftovers_remove(const std::string& folder, const std::string& name_prefix) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    std::vector<std::string> leftovers;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, name_prefix.size(), name_prefix) == 0 && ends_with(name, kTempSuffix))
            leftovers.push_back(folder + "/" + name);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& path : leftovers) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}
