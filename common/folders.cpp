#include "common/folders.h"

#include <sys/stat.h>

#include <cerrno>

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
        if (::mkdir(level.c_str(), mode) != 0 && errno != EEXIST) return fail(error, errno, level);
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
