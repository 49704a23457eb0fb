#include "platform/host_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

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

namespace {

// A whole number from `low` to `high` in a setting, else -1.
long setting_number(const char* text, long low, long high) {
    if (text == nullptr) return -1;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) return -1;
    return value;
}

// A port base as run.sh takes one: at most five digits without a leading zero (no sign, no
// blank), 1 to kPortBaseMax; else -1.
long port_base_number(const char* text) {
    const size_t length = std::strlen(text);
    if (length == 0 || length > 5 || text[0] == '0') return -1;
    for (size_t i = 0; i < length; ++i)
        if (text[i] < '0' || text[i] > '9') return -1;
    return setting_number(text, 1, kPortBaseMax);
}

}  // namespace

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
    std::string name = "PEMO_PORT_" + std::to_string(documented);
    const long own = setting_number(std::getenv(name.c_str()), 1, 65535);
    if (own > 0) return static_cast<int>(own);
    const int offset = port_offset(documented);
    if (const char* base_text = std::getenv("PEMO_PORT_BASE");
        base_text && *base_text && offset >= 0) {
        const long base = port_base_number(base_text);
        if (base > 0) return static_cast<int>(base + offset);
        static bool told = false;
        if (!told) std::fprintf(stderr, "%s: ports not moved\n", port_base_problem().c_str());
        told = true;
    }
    return documented;
}

std::string port_base_problem() {
    const char* base_text = std::getenv("PEMO_PORT_BASE");
    if (base_text == nullptr || *base_text == '\0' || port_base_number(base_text) > 0) return "";
    return "PEMO_PORT_BASE=" + std::string(base_text) + " is not a port base (1-" +
           std::to_string(kPortBaseMax) + ")";
}

bool tool_port_base_usable(const char* tool) {
    const std::string problem = port_base_problem();
    if (problem.empty()) return true;
    std::fprintf(stderr, "%s: %s\n", tool, problem.c_str());
    return false;
}

void set_port(int documented, int actual) {
    std::lock_guard<std::mutex> guard(g_lock);
    port_overrides()[documented] = actual;
    std::string name = "PEMO_PORT_" + std::to_string(documented);
    setenv(name.c_str(), std::to_string(actual).c_str(), 1);
}

}  // namespace host
