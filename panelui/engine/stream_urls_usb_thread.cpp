// The destination file read straight from a USB disk on a thread of its own. The thread only
// reads: the table belongs to the main thread, which takes the lines when it applies them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "common/device_refusal.h"
#include "panelui/engine/stream_urls.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"
#include "platform/thread_start.h"

namespace {

constexpr const char* kDiskPaths[] = {"/run/media/udisk-sda1", "/run/media/udisk-sda"};
constexpr const char* kNamePrefix = "PEMO_DAX_";
constexpr const char* kNamePart = ".ini";

std::mutex g_mutex;
std::optional<std::vector<std::string>> g_read;  // guarded by g_mutex
std::atomic<uint32_t> g_runs{0};

// The first regular file (links are not followed) named kNamePrefix + "...ini...", in name order
// so that the choice does not depend on the folder's order.
std::optional<std::string> ini_file_find(const std::string& folder) {
    DIR* dir = host::device_opendir(folder);
    if (!dir) {
        device_refusal_tell(folder, errno);
        std::printf("== %s opendir err\n", "check_usb_ini_file");
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (dirent* d = readdir(dir)) {
        const std::string name = d->d_name;
        if (name.compare(0, 9, kNamePrefix) != 0) continue;
        if (name.find(kNamePart, 9) == std::string::npos) continue;
        struct stat st;
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            names.push_back(name);
    }
    closedir(dir);
    if (names.empty()) return std::nullopt;
    return *std::min_element(names.begin(), names.end());
}

}  // namespace

void page_output_stream_local_run() {
    std::printf("page_output_stream_local_thread======\n");
    std::string disk;
    for (const char* p : kDiskPaths) {
        // The disk's folder itself, not what a link there names.
        struct stat st;
        const std::string at = host::device_path(p);
        if (host::device_stat(at, &st) == 0 && S_ISDIR(st.st_mode)) {
            disk = p;
            break;
        }
    }
    if (disk.empty()) {
        std::printf("U盘未挂载\n");
        ++g_runs;
        return;
    }
    std::printf("U盘已挂载在: %s\n", disk.c_str());
    const std::string folder = host::device_path(disk);
    const auto name = ini_file_find(folder);
    if (!name) {
        std::printf("未找到配置文件\n");
        ++g_runs;
        return;
    }
    std::printf("Found file: %s\n", name->c_str());
    const std::string shown = disk + "/" + *name;
    std::printf("Full file path: %s\n", shown.c_str());
    const std::string path = folder + "/" + *name;
    if (host::device_access(path, R_OK) != 0) {
        std::perror("File is not readable");
        ++g_runs;
        return;
    }
    auto lines = stream_ini_read_lines(path);
    if (!lines) {
        std::printf("无法打开文件\n");
        ++g_runs;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_read = std::move(lines);
    }
    ++g_runs;
}

bool page_output_stream_local_start() {
    return host::thread_start_detached(page_output_stream_local_run);
}

std::optional<std::vector<std::string>> page_output_stream_local_take() {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto read = std::move(g_read);
    g_read.reset();
    return read;
}

uint32_t stream_local_runs_get() {
    return g_runs.load();
}

bool page_output_stream_local_apply() {
    const auto lines = page_output_stream_local_take();
    if (!lines) return false;
    stream_urls_fill(*lines);
    return true;
}
