/*
 * Gives an update test a small file system of its own and a way to compare folder contents. A
 * forked child enters a private mount namespace, mounts the tmpfs, runs the body and hands its
 * result back as an exit status, while the parent waits with a deadline. Because the body runs in
 * the child, changes it makes to variables do not reach the test; only the status and files
 * outside the tmpfs do.
 */
#include "panelui/tests/support/card_tmpfs.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "panelui/cloud/sha256.h"

namespace panel_testing {

namespace {

// Exit statuses by which the child reports a failed setup. A body must not return 250 or 251, as
// the parent would turn them into -1.
constexpr int kNoNamespace = 250;
constexpr int kNoMount = 251;

bool file_put(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// In the child: a mount namespace of its own, as root or in a user namespace where it is root.
bool own_mount_namespace() {
    if (unshare(CLONE_NEWNS) == 0) return true;
    // Read before unshare: inside the new user namespace, until a mapping is written, these calls
    // give the overflow id and not the real one.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // The kernel refuses a gid_map from an unprivileged process until setgroups is denied.
    file_put("/proc/self/setgroups", "deny");
    // For user 1000 this writes "0 1000 1": id 0 inside stands for 1000 outside, for a range of
    // one id.
    return file_put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           file_put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

}  // namespace

int run_on_own_tmpfs(const std::string& mount_point, int megabytes,
                     const std::function<int()>& body, std::string* why, int seconds, int inodes) {
    std::error_code error;
    std::filesystem::create_directories(mount_point, error);
    // Output still buffered at the fork would be copied into the child and printed twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        *why = "fork failed";
        return -1;
    }
    if (pid == 0) {
        if (!own_mount_namespace()) _exit(kNoNamespace);
        // Nothing mounted here reaches the namespace the test runs in.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(kNoNamespace);
        std::string size = "size=" + std::to_string(megabytes) + "m";
        if (inodes > 0) size += ",nr_inodes=" + std::to_string(inodes);
        if (mount("tmpfs", mount_point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) != 0)
            _exit(kNoMount);
        const int rc = body();
        // _exit skips the test program's exit handlers and destructors, which belong to the
        // parent, but it also skips flushing, so that is done here.
        std::fflush(nullptr);
        _exit(rc);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child, so no zombie process stays behind.
            waitpid(pid, &status, 0);
            *why = "the child on the tmpfs did not end in time";
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child ended by a signal gives 128 plus its number, for example 137 for SIGKILL (9).
    const int rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (rc == kNoNamespace) *why = "no mount namespace of a child's own on this machine";
    if (rc == kNoMount) *why = "no tmpfs could be mounted in the child's namespace";
    return rc == kNoNamespace || rc == kNoMount ? -1 : rc;
}

std::string tree_digest(const std::string& folder) {
    // Directory order is not specified, so the set sorts the lines and makes two digests
    // comparable.
    std::set<std::string> lines;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string path = it->path().string();
        struct stat st {};
        // lstat describes a link itself and does not follow it to its target.
        if (lstat(path.c_str(), &st) != 0) continue;
        std::string kind = "o", digest = "-";
        if (S_ISDIR(st.st_mode)) {
            kind = "d";
        } else if (S_ISREG(st.st_mode)) {
            kind = "f";
            digest = cloud::sha256_file_hex(path);
        } else if (S_ISLNK(st.st_mode)) {
            kind = "l";
            char target[4096];
            const ssize_t n = readlink(path.c_str(), target, sizeof target);
            digest = n > 0 ? std::string(target, static_cast<size_t>(n)) : "?";
        }
        char head[64];
        // A folder's size depends on the file system and is written as 0. A five-byte file a.txt
        // gives "/a.txt f 0644 5 " followed by its hash.
        std::snprintf(head, sizeof head, "%s %04o %lld ", kind.c_str(),
                      static_cast<unsigned>(st.st_mode & 07777),
                      S_ISDIR(st.st_mode) ? 0LL : static_cast<long long>(st.st_size));
        lines.insert(path.substr(folder.size()) + " " + head + digest);
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

}  // namespace panel_testing
