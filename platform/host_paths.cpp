#include "platform/host_paths.h"

#include "platform/device_open.h"
#include "platform/device_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

namespace host {
namespace {

#ifdef APPLIANCE_DEVICE_BUILD
constexpr bool kDeviceBuild = true;
#else
constexpr bool kDeviceBuild = false;
#endif

std::mutex g_paths_lock;

std::string trimmed_root(const char* text) {
    std::string r = (text && *text) ? text : "/";
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    return r;
}

// The root and whether it is this machine's own "/", judged once when it is set.
struct Root {
    std::string path;
    bool is_host = true;
};

// The root is never destroyed: detached threads (the statistics, the camera check)
// resolve paths until the process ends, also while exit destroys its statics; a destroyed string's
// freed buffer was then copied.
Root& root_storage() {
    static Root& root = *new Root([] {
        Root r;
        r.path = trimmed_root(std::getenv("PEMO_DEVICE_ROOT"));
        r.is_host = folder_is_host_root(r.path);
        return r;
    }());
    return root;
}

}  // namespace

bool folder_is_host_root(const std::string& folder) {
    if (folder.empty()) return true;
    std::error_code ec;
    // "//", "/.", "/tmp/.." and a link to "/" are the same folder.
    const std::filesystem::path resolved = std::filesystem::canonical(folder, ec);
    if (!ec) return resolved == "/";
    return std::filesystem::path(folder).lexically_normal() == "/";
}

std::string device_root() {
    std::lock_guard<std::mutex> guard(g_paths_lock);
    return root_storage().path;
}

void set_device_root(const std::string& root) {
    const std::string r = trimmed_root(root.c_str());
    const bool is_host = folder_is_host_root(r);
    std::lock_guard<std::mutex> guard(g_paths_lock);
    root_storage().path = r;
    root_storage().is_host = is_host;
    setenv("PEMO_DEVICE_ROOT", r.c_str(), 1);
}

bool device_build() {
    return kDeviceBuild;
}

bool root_is_host() {
    std::lock_guard<std::mutex> guard(g_paths_lock);
    return root_storage().is_host;
}

bool on_device() {
    return kDeviceBuild && device_root() == "/";
}

bool root_missing() {
    return !kDeviceBuild && root_is_host();
}

std::string device_path(const std::string& absolute) {
    const std::string root = device_root();
    if (root == "/" || absolute.empty() || absolute[0] != '/') return absolute;
    // Already resolved (a path handed on twice) stays as it is.
    if (absolute.compare(0, root.size(), root) == 0 &&
        (absolute.size() == root.size() || absolute[root.size()] == '/'))
        return absolute;
    return root + absolute;
}

std::string output_path(const std::string& name) {
    if (name.empty() || name[0] == '/') return name;
    const std::string root = device_root();
    if (root == "/") return name;
    return root + "/" + name;
}

bool ensure_device_folder(const std::string& absolute, std::string* error) {
    if (root_missing()) {
        if (error) *error = absolute + ": no device root (PEMO_DEVICE_ROOT) off the device";
        return false;
    }
    const std::string folder = device_path(absolute);
    struct stat info {};
    if (!on_device()) {
        // Every level from the root down, the way mkdir -p goes.
        // Each made in its folder as resolved below the root: never through a link on the way.
        for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
            const std::string level = folder.substr(0, at);
            std::string name;
            const int parent = level.empty() ? -1 : device_folder_open(level, &name);
            const bool made =
                level.empty() ||
                (parent >= 0 && (::mkdirat(parent, name.c_str(), 0755) == 0 || errno == EEXIST));
            const int code = errno;
            if (parent >= 0) ::close(parent);
            if (!made) {
                const std::string way = device_path_refusal(level);
                if (error)
                    *error = "mkdir " + level + ": " + (way.empty() ? std::strerror(code) : way);
                return false;
            }
            if (at == std::string::npos) break;
        }
        const int fd = device_path_below_root(folder) ? device_open(folder, O_PATH | O_DIRECTORY)
                                                      : ::open("/", O_PATH | O_CLOEXEC);
        if (fd < 0) {
            const std::string way = device_path_refusal(folder);
            if (error) *error = folder + ": " + (way.empty() ? "not a folder" : way);
            return false;
        }
        ::close(fd);
    }
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (error) *error = folder + ": not a folder";
        return false;
    }
    return true;
}

}  // namespace host
