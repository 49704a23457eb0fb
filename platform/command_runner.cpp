#include "platform/command_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/bounded_file.h"
#include "platform/device_root.h"
#include "platform/host_paths.h"

namespace host {
namespace {

// A long run records a command now and then for ever: memory keeps the newest ones, the log
// two bounded files.
constexpr size_t kRecordedKept = 1000;
constexpr size_t kLogHalfLimit = 512 * 1024;

std::mutex g_lock;
std::deque<std::string>& recorded() {
    static std::deque<std::string> list;
    return list;
}

// Records a command that is not run; returns true when the caller must not run it.
bool record_instead(const std::string& text, Sandbox policy) {
    if (on_device()) return false;
    // Without a device root of its own even a sandbox's command would act on this machine, and
    // the log would be its /tmp: kept in memory only, nothing run.
    const bool missing = root_missing();
    std::lock_guard<std::mutex> guard(g_lock);
    recorded().push_back(text);
    if (recorded().size() > kRecordedKept) recorded().pop_front();
    if (missing) return true;
    bounded_append(device_path("/tmp/host-commands.log"),
                   (policy == Sandbox::Run ? "run: " : "recorded: ") + text + "\n", kLogHalfLimit);
    return policy == Sandbox::Record;
}

std::string join_argv(const std::vector<std::string>& argv) {
    std::string text;
    for (const auto& arg : argv) {
        if (!text.empty()) text += ' ';
        text += arg;
    }
    return text;
}

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// The names a folder holds, "." and ".." left out; false when it cannot be read.
bool folder_names(int folder, std::vector<std::string>& names) {
    const int copy = ::dup(folder);
    if (copy < 0) return false;
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        ::close(copy);
        return false;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
    return true;
}

// The errno of a failed call, with the path and its text in `error`.
int failed_at(const std::string& shown, std::string& error) {
    const int code = errno;
    error = shown + ": " + std::strerror(code);
    return code;
}

// Removes `name` in the open folder `parent` with all it holds, never following a link: a link is
// removed as a link. 0 or the errno of the first failure, `shown` naming the path in `error`.
int remove_entry(int parent, const std::string& name, const std::string& shown,
                 std::string& error) {
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : failed_at(shown, error);
    const bool folder_here = S_ISDIR(info.st_mode);
    if (folder_here) {
        const Fd folder(
            ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        std::vector<std::string> names;
        if (folder.fd < 0 || !folder_names(folder.fd, names)) return failed_at(shown, error);
        for (const std::string& inside : names)
            if (const int failed = remove_entry(folder.fd, inside, shown + "/" + inside, error))
                return failed;
    }
    if (::unlinkat(parent, name.c_str(), folder_here ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT)
        return failed_at(shown, error);
    return 0;
}

// Walks from the device root to the folder that holds the last name of `absolute`, one name at a
// time without following a link, and removes that last name there.
int remove_below_root(const std::string& absolute, std::string& error) {
    std::vector<std::string> names;
    for (size_t at = 0; at < absolute.size();) {
        const size_t end = std::min(absolute.find('/', at), absolute.size());
        const std::string name = absolute.substr(at, end - at);
        if (name == "..") {
            error = absolute + ": a path with \"..\" is not removed";
            return EINVAL;
        }
        if (!name.empty() && name != ".") names.push_back(name);
        at = end + 1;
    }
    if (absolute.empty() || absolute[0] != '/' || names.empty()) {
        error = "\"" + absolute + "\" is not a device path below the root";
        return EINVAL;
    }
    const std::string root = device_root();
    Fd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0) return failed_at(root, error);
    std::string shown = root == "/" ? "" : root;
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        shown += "/" + names[i];
        const int next =
            ::openat(folder.fd, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) return 0;  // nothing there to remove
        if (next < 0 && (errno == ELOOP || errno == ENOTDIR)) {
            error = shown + ": a link or not a folder; nothing removed below it";
            return ELOOP;
        }
        if (next < 0) return failed_at(shown, error);
        ::close(folder.fd);
        folder.fd = next;
    }
    return remove_entry(folder.fd, names.back(), shown + "/" + names.back(), error);
}

}  // namespace

int remove_device_tree(const std::string& absolute, std::string* error) {
    const std::string text = "rm -rf " + device_path(absolute);
    if (!on_device()) {
        // Without a device root of its own the path would be this machine's: kept in memory only.
        if (root_missing()) {
            record_instead(text, Sandbox::Record);
            return 0;
        }
        std::lock_guard<std::mutex> guard(g_lock);
        bounded_append(device_path("/tmp/host-commands.log"), "done: " + text + "\n",
                       kLogHalfLimit);
    }
    std::string why;
    const int failed = remove_below_root(absolute, why);
    if (failed && error) *error = why;
    return failed;
}

int shell_run(const std::string& command, Sandbox policy) {
    if (record_instead(command, policy)) return 0;
    int status = std::system(command.c_str());
    if (status == -1) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string shell_capture(const std::string& command, bool* ok, Sandbox policy) {
    if (ok) *ok = true;
    if (record_instead(command, policy)) return {};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (ok) *ok = false;
        return {};
    }
    std::string output;
    char chunk[512];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, n);
    pclose(pipe);
    return output;
}

int exec_argv(const std::vector<std::string>& argv, Sandbox policy) {
    if (argv.empty()) return -1;
    if (record_instead(join_argv(argv), policy)) return 0;
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int set_wall_clock(long long seconds, long microseconds) {
    std::string text =
        "settimeofday " + std::to_string(seconds) + "." + std::to_string(microseconds);
    if (record_instead(text, Sandbox::Record)) return 0;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(seconds);
    tv.tv_usec = microseconds;
    return settimeofday(&tv, nullptr);
}

std::vector<std::string> recorded_commands() {
    std::lock_guard<std::mutex> guard(g_lock);
    return {recorded().begin(), recorded().end()};
}

void clear_recorded() {
    std::lock_guard<std::mutex> guard(g_lock);
    recorded().clear();
}

}  // namespace host
