/*
 * Opens, examines, creates, renames and removes files below the device root while refusing links
 * on the way and any ".." that could lead out. below_root splits a path into names, and
 * beneath_open resolves them from a descriptor of the root, by openat2 or, where the kernel lacks
 * it, by walk_open. Operations on a name get its parent folder from device_folder_open and act
 * relative to that descriptor, so the folder that was resolved is the one used. Paths outside the
 * root, and every path when the root is "/", are opened directly.
 */
#include "platform/device_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host_paths.h"

namespace host {
namespace {

// Set through device_open_walk_only; makes beneath_open use walk_open even where openat2 exists.
std::atomic<bool> g_walk_only{false};
// Never cleared, so later opens go straight to walk_open; threads racing to set it store the same
// value.
std::atomic<bool> g_no_openat2{false};  // the kernel answered ENOSYS once

// The names of `path` below the device root, when it is below one that is not "/".
bool below_root(const std::string& path, std::vector<std::string>* names, std::string* root) {
    *root = device_root();
    // With root "/srv/dev", "/srv/dev/tmp/x" passes, "/srv/device/x" fails on the character after
    // the prefix, and the root itself is too short.
    if (*root == "/" || path.size() <= root->size() + 1 ||
        path.compare(0, root->size(), *root) != 0 || path[root->size()] != '/')
        return false;
    names->clear();
    std::string::size_type at = root->size() + 1;
    while (at <= path.size()) {
        std::string::size_type end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(at, end - at);
        // Drops empty names and ".", so "a//./b/" gives a and b; ".." is kept for leaves() to
        // find.
        if (!name.empty() && name != ".") names->push_back(name);
        at = end + 1;
    }
    return !names->empty();
}

// A ".." counts even where it would stay inside, as in "a/../b": names are not cancelled against
// each other.
bool leaves(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (name == "..") return true;
    return false;
}

// close may overwrite errno, which callers read to tell ENOENT, ELOOP and ENOSYS apart. Returns -1
// so that a failing function can return the call itself.
int close_keeping_errno(int fd) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
}

int kernel_open(int root_fd, const std::string& relative, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    // openat2 answers EINVAL to a mode given without a creating flag, where open would ignore it.
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    // The kernel applies these limits to the whole path in one call, so no folder can be swapped
    // between a check and its use.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(::syscall(SYS_openat2, root_fd, relative.c_str(), &how, sizeof how));
}

// Each folder on the way opened with O_NOFOLLOW below the last; the last name with `flags`.
int walk_open(int root_fd, const std::vector<std::string>& names, int flags, mode_t mode) {
    // A copy, because the loop closes each folder as it moves on, while root_fd remains the
    // caller's to close.
    int at = ::dup(root_fd);
    if (at < 0) return -1;
    for (size_t i = 0; i < names.size(); ++i) {
        struct stat st {};
        // Gives a link the same ELOOP as the kernel's own resolution. A failed fstatat is no error
        // yet: the last name may be about to be created, and a missing folder fails in the openat
        // below.
        if (::fstatat(at, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            errno = ELOOP;
            return close_keeping_errno(at);
        }
        // Leaves at on the folder that holds the last name.
        if (i + 1 == names.size()) break;
        const int next =
            ::openat(at, names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return close_keeping_errno(at);
        ::close(at);
        at = next;
    }
    // flags carry O_NOFOLLOW from device_open, so a link put at the name after the check above is
    // still not followed.
    const int fd = ::openat(at, names.back().c_str(), flags, mode);
    if (fd < 0) return close_keeping_errno(at);
    ::close(at);
    return fd;
}

int beneath_open(const std::string& root, const std::vector<std::string>& names, int flags,
                 mode_t mode) {
    // walk_open has no check of its own for "..", so it must be refused before either way is
    // taken. EXDEV is also what RESOLVE_BENEATH answers to a path that leaves its folder.
    if (leaves(names)) {
        errno = EXDEV;
        return -1;
    }
    // The root may itself be reached through a link; the refusal of links begins with the names
    // below it.
    const int root_fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root_fd < 0) return -1;
    int fd = -1;
    bool walked = g_walk_only.load() || g_no_openat2.load();
    if (!walked) {
        std::string relative;
        for (const std::string& name : names)
            relative += (relative.empty() ? "" : "/") + name;
        fd = kernel_open(root_fd, relative, flags, mode);
        // Only a missing system call leads to the walk. Any other error, such as ELOOP for a link,
        // is the answer and must not be tried again another way.
        if (fd < 0 && errno == ENOSYS) {
            g_no_openat2 = true;
            walked = true;
        }
    }
    if (walked) fd = walk_open(root_fd, names, flags, mode);
    if (fd < 0) return close_keeping_errno(root_fd);
    ::close(root_fd);
    return fd;
}

}  // namespace

int device_open(const std::string& path, int flags, mode_t mode) {
    // For a path outside the root this is the only guard: the last name may not be a link, but
    // links in the folders before it are followed.
    flags |= O_NOFOLLOW | O_CLOEXEC;
    std::vector<std::string> names;
    std::string root;
    if (!below_root(path, &names, &root)) return ::open(path.c_str(), flags, mode);
    const int fd = beneath_open(root, names, flags, mode);
    // O_PATH | O_DIRECTORY opens a link itself and then finds no folder: still a link refused.
    if (fd < 0 && errno == ENOTDIR && !device_path_refusal(path).empty()) errno = ELOOP;
    return fd;
}

// With root "/" links are followed, which entries under /sys/class need, being links themselves;
// under another root they are refused as elsewhere. No mode is passed on, so flags must not hold
// O_CREAT.
int device_open_kernel(const std::string& path, int flags) {
    if (device_root() == "/") return ::open(path.c_str(), flags | O_CLOEXEC);
    return device_open(path, flags);
}

// Gives a descriptor of the parent folder, which the caller closes, and the last name in name.
// That name is not looked at: it may be missing or a link, and the caller decides how to treat it.
int device_folder_open(const std::string& given, std::string* name) {
    // An empty path names nothing (as stat("") finds nothing), not the working folder.
    if (given.empty()) {
        errno = ENOENT;
        return -1;
    }
    // "a/b/" names "b" in "a", as "a/b" does.
    std::string path = given;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::string::size_type slash = path.rfind('/');
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "/b" keeps "/" as its folder instead of an empty text, and a bare "b" is looked up in the
    // working folder.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
    // The root itself (or a folder outside it) is taken as it stands: only names below it count.
    if (!device_path_below_root(folder))
        return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return device_open(folder, O_PATH | O_DIRECTORY);
}

// A link is removed itself, never its target, and a folder that still holds something fails with
// ENOTEMPTY.
int device_remove(const std::string& path) {
    std::string name;
    const int folder = device_folder_open(path, &name);
    if (folder < 0) return -1;
    int result = ::unlinkat(folder, name.c_str(), 0);
    // An empty folder goes as remove(3) takes it.
    if (result != 0 && errno == EISDIR) result = ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    const int code = errno;
    ::close(folder);
    errno = code;
    return result;
}

// Without kernel_links, or under a root other than "/", a link at the last name is described as a
// link and not refused; callers must test the type themselves.
int device_stat(const std::string& path, struct stat* st, bool kernel_links) {
    if (kernel_links && device_root() == "/") return ::stat(path.c_str(), st);
    std::string name;
    const int folder = device_folder_open(path, &name);
    if (folder < 0) return -1;
    // The root itself (or a folder's own "."): the folder's own descriptor is what stands there.
    const int result = name.empty() || name == "."
                           ? ::fstatat(folder, "", st, AT_EMPTY_PATH)
                           : ::fstatat(folder, name.c_str(), st, AT_SYMLINK_NOFOLLOW);
    const int code = errno;
    ::close(folder);
    errno = code;
    return result;
}

DIR* device_opendir(const std::string& path, bool kernel_links) {
    const int fd = kernel_links ? device_open_kernel(path, O_RDONLY | O_DIRECTORY)
                                : device_open(path, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return nullptr;
    // On success the stream owns the descriptor and closedir closes it; only a failure leaves it
    // to be closed here.
    DIR* dir = ::fdopendir(fd);
    if (!dir) close_keeping_errno(fd);
    return dir;
}

// Translates the fopen mode into open flags so that the open goes through the checked path. "wx"
// becomes O_WRONLY, O_CREAT, O_TRUNC and O_EXCL, and fdopen then gets "w", which does not truncate
// again.
FILE* device_fopen(const std::string& path, const char* mode, bool kernel_links) {
    if (!mode || !*mode) {
        errno = EINVAL;
        return nullptr;
    }
    const bool plus = std::strchr(mode, '+') != nullptr;
    int flags = 0;
    switch (mode[0]) {
        case 'r':
            flags = plus ? O_RDWR : O_RDONLY;
            break;
        case 'w':
            flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
            break;
        case 'a':
            flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
            break;
        default:
            errno = EINVAL;
            return nullptr;
    }
    if (std::strchr(mode, 'x')) flags |= O_EXCL;
    // kernel_links has an effect only for the "r" modes: the others may create a file, and they
    // take the link-refusing open.
    const int fd = kernel_links && !(flags & O_CREAT) ? device_open_kernel(path, flags)
                                                      : device_open(path, flags, 0666);
    if (fd < 0) return nullptr;
    // fdopen takes no "x"; the open above has done what it asks.
    std::string plain;
    for (const char* c = mode; *c; ++c)
        if (*c != 'x') plain += *c;
    FILE* file = ::fdopen(fd, plain.c_str());
    if (!file) close_keeping_errno(fd);
    return file;
}

// Makes one level only: the parent must exist. Anything already at the name, a link included,
// gives EEXIST.
int device_mkdir(const std::string& path, mode_t mode) {
    std::string name;
    const int folder = device_folder_open(path, &name);
    if (folder < 0) return -1;
    const int result = ::mkdirat(folder, name.c_str(), mode);
    const int code = errno;
    ::close(folder);
    errno = code;
    return result;
}

bool device_folder_writable(const std::string& path) {
    const int folder = device_open(path, O_PATH | O_DIRECTORY);
    if (folder < 0) return false;
    // "." below the folder's own descriptor: the folder itself, no name left to follow.
    const bool writable = ::faccessat(folder, ".", W_OK, 0) == 0;
    const int code = errno;
    ::close(folder);
    errno = code;
    return writable;
}

// Judges the text alone, without touching the disk. The root itself is not below itself, while a
// path with ".." still counts as below and is refused later, when it is opened.
bool device_path_below_root(const std::string& path) {
    std::vector<std::string> names;
    std::string root;
    return below_root(path, &names, &root);
}

// Explains a refusal in words, or gives "" when it finds no reason. The text shows the path
// without the root: under "/srv/dev", a link at "/srv/dev/tmp" reads "/tmp is a link".
std::string device_path_refusal(const std::string& path) {
    std::vector<std::string> names;
    std::string root;
    if (!below_root(path, &names, &root)) return "";
    if (leaves(names)) return "a '..' on its way leaves the device root";
    std::string level = root;
    std::string device_form;
    for (size_t i = 0; i < names.size(); ++i) {
        level += "/" + names[i];
        device_form += "/" + names[i];
        struct stat st {};
        // Past a missing name nothing can be a link, so there is nothing to refuse.
        if (::lstat(level.c_str(), &st) != 0) return "";
        if (!S_ISLNK(st.st_mode)) continue;
        if (i + 1 == names.size()) return device_form + " is a link";
        return device_form + " on its way is a link";
    }
    return "";
}

namespace {

// Opens `path` in its folder resolved below the root and runs `act` on (folder, name); -1 with
// errno when the folder cannot be had.
template <typename Act>
int in_folder(const std::string& path, Act act) {
    std::string name;
    const int folder = device_folder_open(path, &name);
    if (folder < 0) return -1;
    const int result = act(folder, name);
    // The errno of act has to survive the close, also through the two nested calls in
    // device_rename.
    const int code = errno;
    ::close(folder);
    errno = code;
    return result;
}

// What is at the name itself; a link there is ELOOP.
int no_link_at(int folder, const std::string& name) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return -1;
    }
    return 0;
}

// Removes everything inside the open folder `at`, depth first, links removed themselves.
int empty_folder(int at) {
    // closedir will close this descriptor, so the listing gets one of its own and at stays open
    // for the removals.
    const int listing = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return -1;
    DIR* dir = ::fdopendir(listing);
    if (!dir) return close_keeping_errno(listing);
    // The names are collected before anything is removed, because removing entries while readdir
    // runs may change what it still returns.
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    int first_error = 0;
    for (const std::string& name : names) {
        struct stat st {};
        // A name that vanished since the listing needs no removal.
        if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        int result = 0;
        if (S_ISDIR(st.st_mode)) {
            const int inner =
                ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // Each level of nesting keeps one descriptor open during the recursion. O_NOFOLLOW
            // above refuses a link that replaced the folder after fstatat.
            result = inner < 0 ? -1 : empty_folder(inner);
            if (inner >= 0) ::close(inner);
            if (result == 0) result = ::unlinkat(at, name.c_str(), AT_REMOVEDIR);
        } else {
            result = ::unlinkat(at, name.c_str(), 0);
        }
        // Goes on after a failure, so as much as possible is removed, and reports the first error,
        // not the last.
        if (result != 0 && first_error == 0) first_error = errno;
    }
    if (first_error == 0) return 0;
    errno = first_error;
    return -1;
}

}  // namespace

int device_statvfs(const std::string& path, struct statvfs* fs) {
    // O_PATH needs no read permission on the file itself, and the descriptor is enough to ask for
    // its file system.
    const int fd = device_open(path, O_PATH);
    if (fd < 0) return -1;
    struct stat st {};
    int result = ::fstat(fd, &st);
    // O_PATH with O_NOFOLLOW holds a link itself where the kernel did the walk.
    if (result == 0 && S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        result = -1;
    }
    if (result == 0) result = ::fstatvfs(fd, fs);
    const int code = errno;
    ::close(fd);
    errno = code;
    return result;
}

int device_access(const std::string& path, int mode) {
    return in_folder(path, [&](int folder, const std::string& name) {
        // faccessat with no flags would follow a link at the name and answer for its target, so a
        // link is refused first.
        if (no_link_at(folder, name) != 0) return -1;
        return ::faccessat(folder, name.c_str(), mode, 0);
    });
}

// Holds both parent folders open across the renameat. A link at either name is moved or replaced
// itself, and a move between file systems fails with EXDEV.
int device_rename(const std::string& from, const std::string& to) {
    return in_folder(from, [&](int from_folder, const std::string& from_name) {
        return in_folder(to, [&](int to_folder, const std::string& to_name) {
            return ::renameat(from_folder, from_name.c_str(), to_folder, to_name.c_str());
        });
    });
}

int device_remove_tree(const std::string& path, bool keep_top) {
    struct stat st {};
    // A path that is already missing counts as removed.
    if (device_stat(path, &st) != 0) return errno == ENOENT ? 0 : -1;
    if (!S_ISDIR(st.st_mode)) {
        // A file or link is removed as it stands; with keep_top there must be a folder to empty,
        // so it gives ENOTDIR.
        if (!keep_top) return device_remove(path);
        errno = ENOTDIR;
        return -1;
    }
    const int fd = device_open(path, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return -1;
    int result = empty_folder(fd);
    const int code = errno;
    ::close(fd);
    errno = code;
    // The folder itself goes only after everything in it went; otherwise the error from emptying
    // it is returned.
    if (result == 0 && !keep_top) result = device_remove(path);
    return result;
}

// Applies to later opens in the whole process. Turning it off does not bring openat2 back once the
// kernel has answered ENOSYS.
void device_open_walk_only(bool on) {
    g_walk_only = on;
}

}  // namespace host
