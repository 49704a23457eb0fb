#include "common/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/device_open.h"

namespace {

bool fail(FolderError* error, int code, const std::string& folder) {
    if (error) {
        error->code = code;
        error->folder = folder;
    }
    return false;
}

}  // namespace

bool make_folders(const std::string& path, mode_t mode, FolderError* error,
                  std::string::size_type keep) {
    if (path.empty()) return fail(error, ENOENT, path);
    // A level ends before each '/' and at the end; "/" itself and empty levels ("a//b") are
    // skipped.
    for (std::string::size_type at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        if (path[at - 1] == '/' || at < keep) continue;
        const std::string level = path.substr(0, at);
        // Made in its folder as resolved below the device root: a link on the way is refused,
        // never made through.
        std::string name;
        const int folder = host::device_folder_open(level, &name);
        if (folder < 0) return fail(error, errno, level);
        const bool made = ::mkdirat(folder, name.c_str(), mode) == 0 || errno == EEXIST;
        const int code = errno;
        ::close(folder);
        if (!made) return fail(error, code, level);
    }
    // Below the device root the folder itself may not be a link either.
    if (host::device_path_below_root(path)) {
        const int fd = host::device_open(path, O_PATH | O_DIRECTORY);
        if (fd < 0) return fail(error, errno, path);
        ::close(fd);
        return true;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(error, errno, path);
    if (!S_ISDIR(st.st_mode)) return fail(error, ENOTDIR, path);
    return true;
}

bool make_parent_folders(const std::string& file_path, mode_t mode, FolderError* error,
                         std::string::size_type keep) {
    const std::string::size_type slash = file_path.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    return make_folders(file_path.substr(0, slash), mode, error, keep);
}
