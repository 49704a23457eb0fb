// The maintenance helpers of the settings files: folders, sizes, seeks and writes in place.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/folders.h"
#include "panelui/settings/settings_files.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"

namespace {

// Cuts the prefix at its last slash: "/a/b/" and "/a/b/c" both give "/a/b".
std::string settings_folder() {
    const std::string prefix = kSettingsFilePrefix;
    return prefix.substr(0, prefix.rfind('/'));
}

// Removes what is inside `path` (resolved); links and files are unlinked, folders emptied first,
// and no link on the way from the device root is followed.
bool clear_inside(const std::string& path) {
    return host::device_remove_tree(path, true) == 0;
}

}  // namespace

// Makes the folders leading to the path; a last part without a slash after it counts as a file
// name and is not made.
int path_folders_make(const char* path) {
    if (!path || path[0] != '/') return -1;
    const std::string full = host::device_path(path);
    // The device root is there already: only the levels below it are made.
    const std::string root = host::device_path("/");
    FolderError error;
    if (make_parent_folders(full, 0755, &error, root.size())) return 0;
    std::printf("mkdir %s error: %s\n", error.folder.c_str(), std::strerror(error.code));
    return -1;
}

int settings_folder_make() {
    // The added slash turns the settings folder itself into one of the levels to make.
    return path_folders_make((settings_folder() + "/").c_str());
}

// Joins with one slash: "a//" and "/b" give "a/b". An empty folder, or one of slashes only, gives
// "/b", and an empty name leaves "a/".
std::string path_join(const std::string& folder, const std::string& name) {
    std::string left = folder;
    while (!left.empty() && left.back() == '/')
        left.pop_back();
    std::string::size_type start = name.find_first_not_of('/');
    return left + "/" + (start == std::string::npos ? "" : name.substr(start));
}

int path_tree_clear(const char* path) {
    if (!path || path[0] != '/') return -1;
    const std::string full = host::device_path(path);
    // Root and target both lose their trailing slashes, so the comparison below refuses the root
    // whether or not a slash ends it.
    std::string root = host::device_path("/");
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    std::string target = full;
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    if (target == root || target == "/") return -1;
    struct stat st {};
    if (host::device_stat(target, &st) != 0) return -1;
    // Anything but a folder is removed itself, while a folder is only emptied and stays.
    if (!S_ISDIR(st.st_mode)) return host::device_remove(target) == 0 ? 0 : -1;
    return clear_inside(target) ? 0 : -1;
}

int settings_folder_clear() {
    return path_tree_clear(settings_folder().c_str());
}

int path_remove(const char* path) {
    if (!path || path[0] != '/') return kFileNotOpen;
    return host::device_remove(host::device_path(path)) == 0 ? kFileOk : kFileNotOpen;
}

long file_handle_size(FileHandle* handle) {
    if (!handle || !handle->file) return -1;
    struct stat st {};
    // fstat sees only what has reached the kernel, so bytes still in the stdio buffer are flushed
    // first; otherwise the size could come out too small.
    if (std::fflush(handle->file) != 0 || fstat(fileno(handle->file), &st) != 0) return -1;
    return static_cast<long>(st.st_size);
}

int file_handle_seek(FileHandle* handle, long offset) {
    if (!handle || !handle->file) return kFileNotOpen;
    return std::fseek(handle->file, offset, SEEK_SET) == 0 ? kFileOk : kFileNotOpen;
}

// Answers kFileOk even when fewer bytes were taken, so a caller compares count_out with length, as
// write_file_at does. The bytes may still sit in the stdio buffer afterwards.
int file_handle_write(FileHandle* handle, const void* data, size_t length, size_t* count_out) {
    if (!handle || !handle->file) return kFileNotOpen;
    const size_t written = std::fwrite(data, 1, length, handle->file);
    if (count_out) *count_out = written;
    return kFileOk;
}

size_t file_size_get(const char* name) {
    struct stat st {};
    // A missing file, a folder and an empty file all give 0.
    if (host::device_stat(settings_file_path(name), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<size_t>(st.st_size);
}

std::string read_file_sized(const char* name) {
    std::string bytes(file_size_get(name), '\0');
    if (bytes.empty()) return bytes;
    // Cut to the count read_file_whole returns, so a file that shrank since it was measured leaves
    // no padding zeros at the end.
    bytes.resize(read_file_whole(name, &bytes[0], bytes.size()));
    return bytes;
}

int write_file_at(const char* name, long offset, const void* data, size_t length) {
    FileHandle handle;
    // The handle's opener takes only an existing regular file, never one behind a link.
    bool ok = offset >= 0 && file_handle_open(&handle, settings_file_path(name).c_str(),
                                              kFileReadWrite) == kFileOk;
    if (!ok) {
        std::printf("wirte file %s fail\r\n", name);
        return 0;
    }
    size_t written = 0;
    // The order counts: fflush hands the buffer to the kernel before fdatasync pushes it to
    // storage, and the first failing step skips the rest. The handle is closed either way.
    ok = file_handle_seek(&handle, offset) == kFileOk &&
         file_handle_write(&handle, data, length, &written) == kFileOk && written == length &&
         std::fflush(handle.file) == 0 && fdatasync(fileno(handle.file)) == 0;
    file_handle_close(&handle);
    if (!ok) std::printf("wirte file %s fail\r\n", name);
    return ok ? 1 : 0;
}
