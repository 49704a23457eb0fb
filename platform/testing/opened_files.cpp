/*
 * Records which files below a folder get opened, using inotify, and compares them with a list. The
 * constructor watches the folders that exist, then starts a thread; run() collects paths and adds
 * watches for new folders. lock_ guards opened_ and folders_, which the thread shares with its
 * callers. Paths are kept relative to the watched folder, without a leading slash.
 */
#include "platform/testing/opened_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/testing/sandbox.h"

namespace testing_support {

bool opened_file_holds_no_settings(const std::string& path) {
    // A search from position 0 only is a prefix test: "dev/null" matches "dev/", while "var/dev/x"
    // does not.
    const auto starts = [&](const char* head) { return path.rfind(head, 0) == 0; };
    const auto ends = [&](const char* tail) {
        const std::string t = tail;
        return path.size() >= t.size() && path.compare(path.size() - t.size(), t.size(), t) == 0;
    };
    return starts("dev/") || starts("proc/") || starts("sys/") || ends(".log") || ends(".log.1") ||
           ends(".lock") || ends(".keep") || path == "tmp/appliance.repeats";
}

OpenedFiles::OpenedFiles(const std::string& folder) : folder_(folder) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0 || pipe2(stop_, O_CLOEXEC) != 0) return;
    // The existing tree is watched before the constructor returns, so opens made after it are
    // queued even if the thread is not yet running.
    watch("");
    thread_ = std::thread([this] { run(); });
}

OpenedFiles::~OpenedFiles() {
    if (thread_.joinable()) {
        // One byte in the pipe wakes the thread, which otherwise sleeps in poll without a time
        // limit.
        const char byte = 0;
        (void)!write(stop_[1], &byte, 1);
        thread_.join();
    }
    // The descriptors are closed after the join, as the thread uses them until it ends.
    for (int fd : {fd_, stop_[0], stop_[1]})
        if (fd >= 0) close(fd);
}

std::set<std::string> OpenedFiles::opened() {
    std::lock_guard<std::mutex> hold(lock_);
    return opened_;
}

std::vector<std::string> OpenedFiles::against_list(
    const std::vector<std::string>& listed, const std::function<bool(const std::string&)>& other,
    std::chrono::milliseconds timeout) {
    std::set<std::string> names;
    for (const std::string& path : listed) {
        names.insert(path);
        // A file replaced through a temporary may be seen under that name only, so "a.conf.tmp"
        // counts as an opening of "a.conf".
        names.insert(path + ".tmp");
    }
    const auto missing = [&](const std::set<std::string>& seen) {
        std::vector<std::string> lines;
        for (const std::string& path : listed)
            if (!seen.count(path) && !seen.count(path + ".tmp"))
                lines.push_back(path + " is listed but not opened");
        return lines;
    };
    // Some files are read by threads of their own, each in its time.
    wait_until([&] { return missing(opened()).empty(); }, timeout);
    // One fresh copy serves both directions of the comparison, so the lines agree with each other
    // even if files are still being opened.
    const std::set<std::string> seen = opened();
    std::vector<std::string> lines = missing(seen);
    for (const std::string& path : seen)
        if (!names.count(path) && !other(path)) lines.push_back(path + " is opened but not listed");
    return lines;
}

void OpenedFiles::watch(const std::string& relative) {
    const std::string full = relative.empty() ? folder_ : folder_ + "/" + relative;
    const int wd = inotify_add_watch(
        fd_, full.c_str(), IN_OPEN | IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (wd < 0) return;
    {
        // The lock is held just for this entry. watch() calls itself below, and holding the mutex
        // across that call would lock it twice in one thread.
        std::lock_guard<std::mutex> hold(lock_);
        folders_[wd] = relative;
    }
    // The folder is read after its watch is set: a subfolder made before the reading is found
    // here, a later one by its event. One seen both ways keeps the same watch number, so the entry
    // is merely written again.
    DIR* dir = opendir(full.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
        const std::string child = relative.empty() ? entry->d_name : relative + "/" + entry->d_name;
        struct stat st {};
        // lstat does not follow links, so a link to a folder cannot lead the walk outside the tree
        // or round in a circle.
        if (lstat((folder_ + "/" + child).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) watch(child);
    }
    closedir(dir);
}

void OpenedFiles::run() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        // A stop goes before waiting events; those not yet read are dropped.
        if (fds[1].revents) return;
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) continue;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events vary in length, as the name's padded size follows the fixed part; the step
            // must add both.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->len == 0) continue;  // the folder itself
            std::string folder;
            {
                std::lock_guard<std::mutex> hold(lock_);
                folder = folders_[event->wd];
            }
            const std::string path = folder.empty() ? event->name : folder + "/" + event->name;
            // Opening a folder is not recorded, so the opendir in watch() leaves no trace in the
            // result.
            if (event->mask & IN_ISDIR) {
                if (event->mask & (IN_CREATE | IN_MOVED_TO)) watch(path);
                continue;
            }
            if (event->mask & IN_OPEN) {
                std::lock_guard<std::mutex> hold(lock_);
                opened_.insert(path);
            }
        }
    }
}

// Gives each parent folder once, outer before inner: "a/b/c" and "a/d" yield "a" and "a/b".
std::vector<std::string> folders_on_the_way(const std::vector<std::string>& paths) {
    std::vector<std::string> folders;
    for (const std::string& path : paths)
        for (size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1))
            if (std::find(folders.begin(), folders.end(), path.substr(0, at)) == folders.end())
                folders.push_back(path.substr(0, at));
    return folders;
}

std::string folder_listing(const std::string& folder) {
    std::string text;
    std::error_code error;
    // Stepping with an error code ends the walk on a failure instead of throwing; the text then
    // holds what was read so far.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        text += it->path().string().substr(folder.size());
        if (it->is_regular_file(error)) {
            std::ifstream in(it->path(), std::ios::binary);
            text += " " + std::string(std::istreambuf_iterator<char>(in), {});
        }
        text += "\n";
    }
    return text;
}

}  // namespace testing_support
