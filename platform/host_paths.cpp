#include "platform/host_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace host {
namespace {

std::mutex g_lock;

// The root is never destroyed: detached threads (the statistics, the camera check)
// resolve paths until the process ends, also while exit destroys its statics; a destroyed string's
// freed buffer was then copied.
std::string& root_storage() {
    static std::string& root = *new std::string([] {
        const char* env = std::getenv("PEMO_DEVICE_ROOT");
        std::string r = (env && *env) ? env : "/";
        while (r.size() > 1 && r.back() == '/')
            r.pop_back();
        return r;
    }());
    return root;
}

}  // namespace

std::string device_root() {
    std::lock_guard<std::mutex> guard(g_lock);
    return root_storage();
}

void set_device_root(const std::string& root) {
    std::lock_guard<std::mutex> guard(g_lock);
    std::string r = root.empty() ? "/" : root;
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    root_storage() = r;
    setenv("PEMO_DEVICE_ROOT", r.c_str(), 1);
}

bool on_device() {
    return device_root() == "/";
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
    const std::string folder = device_path(absolute);
    struct stat info {};
    if (!on_device()) {
        // Every level from the root down, the way mkdir -p goes.
        for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
            const std::string level = folder.substr(0, at);
            if (!level.empty() && ::mkdir(level.c_str(), 0755) != 0 && errno != EEXIST) {
                if (error) *error = "mkdir " + level + ": " + std::strerror(errno);
                return false;
            }
            if (at == std::string::npos) break;
        }
    }
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (error) *error = folder + ": not a folder";
        return false;
    }
    return true;
}

}  // namespace host
