#include "platform/command_runner.h"

#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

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
