// Opening the device's files so that no name on the way leaves the device root.
//
// Off the device a device path "<root>/a/b/c" is resolved below the root one name at a time: a
// link at any of its names (a folder on the way as much as the last name) is refused, and so is a
// "..", so a link planted at "<root>/tmp" or "<root>/run/media/udisk-mmcblk0p1/config" cannot send
// a read or a write to a file outside the root. The kernel does the walk where it can (openat2
// with RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS); elsewhere each name is opened with O_NOFOLLOW in
// turn. On the device the root is "/" and every path is the device's own: only the last name is
// kept from being a link (O_NOFOLLOW), as before. A path not below the root (a host tool's own
// file) is opened as it stands, with O_NOFOLLOW.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstdio>
#include <string>

namespace host {

// open(2) of `path` with `flags` (O_NOFOLLOW and O_CLOEXEC added) and `mode` (used with O_CREAT),
// resolved as above. -1 with errno: ELOOP for a link on the way or at the last name, EXDEV for a
// ".." on the way.
int device_open(const std::string& path, int flags, mode_t mode = 0);
// The same where the last name may be a kernel link on the device (see `kernel_links` below).
int device_open_kernel(const std::string& path, int flags);

// The folder `path` lives in, resolved as above (an O_PATH descriptor for the *at calls:
// renameat, unlinkat, mkdirat, fstatat), with the last name in `name`. -1 with errno as
// device_open; a path without a folder part is taken in the working folder.
int device_folder_open(const std::string& path, std::string* name);

// Removes the file (or link itself, or an empty folder) at `path` in its folder resolved as above.
// 0, or -1 with errno.
int device_remove(const std::string& path);

// True off the device for a path below the device root (not the root itself).
bool device_path_below_root(const std::string& path);

// Why `path` is refused where device_open gave ELOOP or EXDEV, for a log line: "<folder> on its
// way is a link" (the first such folder, as the device names it), "<path> is a link", "a '..' on
// its way leaves the device root"; empty when no such name is on the way.
std::string device_path_refusal(const std::string& path);

// The calls below resolve `path` as device_open does (no link at any name, no ".."); each gives
// -1 / nullptr / false with errno (ELOOP, EXDEV as above) when it cannot, and device_path_refusal
// then says why.
//
// `kernel_links`: the kernel's own folders (/sys, /proc) name their entries through links on the
// device (/sys/block/sda, /sys/bus/usb/devices/1-1, /proc/asound/<id>): there the last name is
// followed. Off the device it is refused like any other link.

// fstatat of what stands at `path` itself (a link is not followed: st_mode then says a link).
int device_stat(const std::string& path, struct stat* st, bool kernel_links = false);

// A folder scan of `path` (opendir); closedir frees it.
DIR* device_opendir(const std::string& path, bool kernel_links = false);

// fopen(3) of `path` with `mode` ("r", "rb", "w", "wb", "wb+", "a", "r+", ...; an "x" is O_EXCL).
FILE* device_fopen(const std::string& path, const char* mode, bool kernel_links = false);

// mkdir(2) of `path` in its folder (EEXIST as mkdir gives it).
int device_mkdir(const std::string& path, mode_t mode);

// True when the folder `path` is there and this process may write into it (access W_OK).
bool device_folder_writable(const std::string& path);

// statvfs(3) of the file system that holds `path` (a link at the name refused).
int device_statvfs(const std::string& path, struct statvfs* fs);
// access(2) of the name, which may not be a link.
int device_access(const std::string& path, int mode);
// rename(2): both names resolved as above; the last name of each is replaced or moved, never
// followed.
int device_rename(const std::string& from, const std::string& to);
// Removes `path` and everything below it, never following a link inside (a link is removed
// itself); with `keep_top` the folder at `path` stays, emptied. 0 when all went, else -1 with the
// first failure's errno (the rest is still removed). A missing path is 0.
int device_remove_tree(const std::string& path, bool keep_top = false);

// Tests: resolve with the walk of O_NOFOLLOW opens even where the kernel has openat2.
void device_open_walk_only(bool on);

}  // namespace host
