#include "wardend/own_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/host_paths.h"

namespace {

constexpr char kRootSetting[] = "PEMO_DEVICE_ROOT=";

// The canonical form of a folder, so that "/x/root" and "/x/./root/" compare equal.
std::string canonical_folder(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string text = resolved;
    std::free(resolved);
    return text;
}

bool all_digits(const char* text) {
    if (*text == '\0') return false;
    for (; *text; ++text)
        if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    return true;
}

}  // namespace

bool processes_named(const std::string& name, std::vector<int>* pids) {
    pids->clear();
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return false;
    // One small read per process, no stream: the restarter scans the whole table each second while
    // its program is missing, and on a loaded machine a slow scan delays its restart.
    char path[sizeof "/proc/" + sizeof(dirent::d_name) + sizeof "/comm"];
    char comm[32];
    while (const dirent* entry = readdir(proc)) {
        if (!all_digits(entry->d_name)) continue;
        std::snprintf(path, sizeof path, "/proc/%s/comm", entry->d_name);
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        const ssize_t n = read(fd, comm, sizeof comm);
        close(fd);
        if (n <= 0) continue;
        const size_t length = static_cast<size_t>(comm[n - 1] == '\n' ? n - 1 : n);
        if (name.compare(0, std::string::npos, comm, length) == 0)
            pids->push_back(std::atoi(entry->d_name));
    }
    closedir(proc);
    std::sort(pids->begin(), pids->end());
    return true;
}

namespace {

// The name and state letter of a process from its stat line "pid (name) S ..."; false when it is
// gone or the line is not of that form.
bool process_stat(int pid, std::string* name, char* state) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open ||
        close + 2 >= text.size())
        return false;
    *name = text.substr(open + 1, close - open - 1);
    *state = text[close + 2];
    return true;
}

}  // namespace

bool process_is_zombie(int pid) {
    std::string name;
    char state = 0;
    if (!process_stat(pid, &name, &state)) return true;
    return state == 'Z' || state == 'X';
}

bool process_runs_as(int pid, const std::string& name) {
    std::string seen;
    char state = 0;
    if (pid <= 0 || !process_stat(pid, &seen, &state)) return false;
    return seen == name && state != 'Z' && state != 'X';
}

std::string process_device_root(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    if (!file) return "";
    const std::string environ((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    if (environ.empty()) return "";  // not readable for us, or a kernel thread
    size_t at = 0;
    while (at < environ.size()) {
        size_t end = environ.find('\0', at);
        if (end == std::string::npos) end = environ.size();
        if (environ.compare(at, sizeof kRootSetting - 1, kRootSetting) == 0) {
            const std::string root =
                environ.substr(at + sizeof kRootSetting - 1, end - at - (sizeof kRootSetting - 1));
            return root.empty() ? "/" : root;
        }
        at = end + 1;
    }
    return "/";
}

bool process_is_ours(int pid) {
    if (pid <= 0) return false;
    if (host::on_device()) return true;
    const std::string root = process_device_root(pid);
    if (root.empty()) return false;
    return canonical_folder(root) == canonical_folder(host::device_root());
}
