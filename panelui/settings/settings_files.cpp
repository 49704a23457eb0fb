#include "panelui/settings/settings_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host_paths.h"

const char kSettingsFilePrefix[] = "/run/media/udisk-mmcblk0p1/sddata/variva";

namespace {

const char* mode_for(unsigned flags) {
    if (flags & 0x0C) return "w";
    if (flags & kFileRead) return "r";
    if (flags & 0x30) return "r+";
    if (flags & kFileWrite) return "w";
    return nullptr;
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Makes the rename itself durable; a failure here leaves a complete file either way.
void sync_folder_of(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

std::string settings_file_path(const char* name) {
    return host::device_path(std::string(kSettingsFilePrefix) + name);
}

size_t read_file_whole(const char* name, void* buffer, size_t capacity) {
    std::string path = settings_file_path(name);
    if (access(path.c_str(), F_OK) != 0) return 0;
    FILE* f = is_regular_file(path) ? std::fopen(path.c_str(), "r") : nullptr;
    if (!f) {
        std::printf("open file %s error\n", path.c_str());
        return 0;
    }
    struct stat st {};
    size_t size = fstat(fileno(f), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
    size_t want = size < capacity ? size : capacity;
    size_t got = want ? std::fread(buffer, 1, want, f) : 0;
    if (got < want)
        std::printf("read file %s size error: fileSize=%d, readSize=%d\r\n", path.c_str(),
                    static_cast<int>(size), static_cast<int>(got));
    std::fclose(f);
    return got;
}

int write_file_whole(const char* name, const void* data, size_t length) {
    std::string path = settings_file_path(name);
    std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "w");
    if (!f) {
        std::printf("open file %s error\n", path.c_str());
        f = std::fopen(temp.c_str(), "w");
        if (!f) {
            std::printf("open file %s error\n", path.c_str());
            std::printf("open file %s fail\r\n", name);
            return 0;
        }
    }
    bool ok = std::fwrite(data, 1, length, f) == length;
    ok = ok && std::fflush(f) == 0;
    ok = ok && fdatasync(fileno(f)) == 0;
    int error = ok ? 0 : errno;
    ok = std::fclose(f) == 0 && ok;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        if (!error) error = errno;
        std::printf("write file %s fail: %s\r\n", path.c_str(), std::strerror(error));
        unlink(temp.c_str());
        return 0;
    }
    sync_folder_of(path);
    return 1;
}

int file_remove(const char* name) {
    return std::remove(settings_file_path(name).c_str()) == 0 ? kFileOk : kFileNotOpen;
}

int file_handle_open(FileHandle* handle, const char* path, unsigned flags) {
    if (!handle || !path) return kFileNotOpen;
    const char* mode = mode_for(flags);
    if (!mode) return kFileBadFlags;
    if (handle->file) file_handle_close(handle);
    handle->file = std::fopen(host::device_path(path).c_str(), mode);
    return handle->file ? kFileOk : kFileNotOpen;
}

int file_open_in_base(FileHandle* handle, const char* name, unsigned flags) {
    if (!handle || !name) return kFileNotOpen;
    std::string path = settings_file_path(name);
    if (flags & kFileCreate) {
        if (handle->file) file_handle_close(handle);
        handle->file = std::fopen(path.c_str(), "w");
        if (!handle->file) handle->file = std::fopen(path.c_str(), "w");
        return handle->file ? kFileOk : kFileNotOpen;
    }
    bool reads_existing = !(flags & 0x0C) && (flags & kFileRead);
    if (reads_existing && access(path.c_str(), F_OK) != 0) return kFileNotOpen;
    return file_handle_open(handle, path.c_str(), flags);
}

int file_handle_close(FileHandle* handle) {
    if (!handle || !handle->file) return kFileNotOpen;
    std::fclose(handle->file);
    handle->file = nullptr;
    return kFileOk;
}

int file_handle_read(FileHandle* handle, void* buffer, size_t length, size_t* count_out) {
    if (!handle || !handle->file) return kFileNotOpen;
    size_t got = std::fread(buffer, 1, length, handle->file);
    if (count_out) *count_out = got;
    return kFileOk;
}
