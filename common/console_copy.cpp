#include "common/console_copy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/appliance_story.h"
#include "common/atomic_write.h"
#include "common/story_across_starts.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"
#include "platform/thread_start.h"
#include "platform/thread_start_hook.h"

namespace {

constexpr off_t kCopyMaxBytes = 4 * 1024 * 1024;

std::mutex g_done_lock;
std::condition_variable g_done_signal;
bool g_running = false;

int copy_open(const std::string& path) {
    return host::device_open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
}

// Moves a full copy aside and opens a new one; the old descriptor is closed.
int copy_rotate(int fd, const std::string& path) {
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < kCopyMaxBytes) return fd;
    close(fd);
    std::string name;
    const int folder = host::device_folder_open(path, &name);
    if (folder >= 0) {
        ::renameat(folder, name.c_str(), folder, (name + ".1").c_str());
        ::close(folder);
    }
    return copy_open(path);
}

void copy_pump(int from, int terminal, std::string path) {
    int file = copy_open(path);
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // A reader that went away stays away: the file alone takes the rest.
        if (terminal >= 0 && !fd_write_all(terminal, buffer, static_cast<size_t>(n))) {
            close(terminal);
            terminal = -1;
        }
        file = copy_rotate(file, path);
        if (file >= 0) fd_write_all(file, buffer, static_cast<size_t>(n));
    }
    if (file >= 0) close(file);
    std::lock_guard<std::mutex> hold(g_done_lock);
    g_running = false;
    g_done_signal.notify_all();
}

}  // namespace

std::string console_copy_path(const std::string& program) {
    return host::device_path("/tmp/" + program + ".out");
}

namespace {

// A thread the program cannot start is told in the story: without threads there may be no console
// copy, and the supervisor's restarts alone would not say why.
void story_thread_start_failed(int error) {
    story_limited_across_starts(std::string("a thread could not be started (") +
                                std::strerror(error) + "): the program goes on without its work");
}

}  // namespace

bool console_copy_start(const std::string& program) {
    // Our console (or the terminal side of the copy) is often a pipe into the supervisor; its end
    // must not end the outputs this program runs.
    signal(SIGPIPE, SIG_IGN);
    story_program_set(program);
    host::thread_start_failure_hook(story_thread_start_failed);
    const char* setting = std::getenv("PEMO_CONSOLE_COPY");
    if (!setting) return false;
    const bool to_terminal = std::strcmp(setting, "1") == 0;
    if (!to_terminal && std::strcmp(setting, "file") != 0) return false;
    host::ensure_device_folder("/tmp");
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    const int terminal = to_terminal ? fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3) : -1;
    if (to_terminal && terminal < 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    // The pump first: without it the console stays as it was, never a pipe that nobody reads.
    g_running = true;
    if (!host::thread_start_detached(copy_pump, ends[0], terminal, console_copy_path(program))) {
        g_running = false;
        close(ends[0]);
        close(ends[1]);
        if (terminal >= 0) close(terminal);
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // dup2 clears close-on-exec on 1 and 2: programs started from here print to the terminal
    // through the same pipe, as they would without the copy.
    dup2(ends[1], STDOUT_FILENO);
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    return true;
}

void console_copy_finish() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::unique_lock<std::mutex> hold(g_done_lock);
    if (!g_running) return;
    // The pump ends once no one holds the pipe's writing end; a program started from here may
    // still hold it, hence the bound.
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
    g_done_signal.wait_for(hold, std::chrono::seconds(1), [] { return !g_running; });
}

void console_copy_note(const std::string& program, const std::string& line) {
    const std::string path = console_copy_path(program);
    const int fd = host::device_open(path, O_WRONLY | O_APPEND);
    if (fd < 0) return;
    const std::string text = line + "\n";
    fd_write_all(fd, text.data(), text.size());
    close(fd);
}
