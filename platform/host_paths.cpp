#include "platform/host_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/port_settings.h"
#include "platform/port_table.h"

namespace host {
namespace {

std::mutex g_lock;

// The root and the ports are never destroyed: detached threads (the statistics, the camera check)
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

std::map<int, int>& port_overrides() {
    static std::map<int, int>& ports = *new std::map<int, int>;
    return ports;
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

int port_offset(int documented) {
    for (int i = 0; i < kPortTableSize; ++i)
        if (kPortTable[i] == documented) return i;
    return -1;
}

int port(int documented) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto& overrides = port_overrides();
    auto it = overrides.find(documented);
    if (it != overrides.end()) return it->second;
    const std::string name = "PEMO_PORT_" + std::to_string(documented);
    const char* own_text = std::getenv(name.c_str());
    const long own = port_setting_value(own_text);
    if (own > 0) return static_cast<int>(own);
    // Every program and tool refuses a bad setting at its start (port_settings_usable); one that
    // reads a port without that check passes it over and says so once.
    std::string problem = port_setting_problem(name, own_text);
    int actual = documented;
    if (const int offset = port_offset(documented); offset >= 0) {
        const char* base_text = std::getenv("PEMO_PORT_BASE");
        if (problem.empty()) problem = port_setting_problem("PEMO_PORT_BASE", base_text);
        if (const long base = port_base_value(base_text); base > 0)
            actual = static_cast<int>(base + offset);
    }
    static bool told = false;
    if (!problem.empty() && !told) {
        std::fprintf(stderr, "%s: passed over\n", problem.c_str());
        told = true;
    }
    return actual;
}

void set_port(int documented, int actual) {
    std::lock_guard<std::mutex> guard(g_lock);
    port_overrides()[documented] = actual;
    std::string name = "PEMO_PORT_" + std::to_string(documented);
    setenv(name.c_str(), std::to_string(actual).c_str(), 1);
}

}  // namespace host
