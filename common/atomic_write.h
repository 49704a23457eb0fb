// One way to replace a file so that a crash, a full disk or a planted link never leaves a broken
// or foreign file: the bytes go to "<path>.tmp", created exclusively and never through a link, in
// the same folder; the temporary is synced and renamed over `path`, then the folder is synced. A
// rename replaces a link at `path` itself, it never writes through it. The folder is resolved below
// the device root with no link on its way (platform/device_open.h).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The temporary that atomic_write uses for `path`.
std::string atomic_write_temp_path(const std::string& path);

// Replaces `path` with exactly `length` bytes. A leftover temporary (a crash, or something
// planted there) is removed first, without following it. True on success; on failure the old
// file is untouched, no temporary stays and `error` (when given) holds the errno.
bool atomic_write(const std::string& path, const void* data, size_t length, int* error = nullptr);

// The streaming form: `fill` writes the new contents into the temporary's descriptor and returns
// false (errno set, if it can) when it could not. Everything else is as atomic_write.
bool atomic_write_from(const std::string& path, const std::function<bool(int fd)>& fill,
                       int* error = nullptr);

// What a failed write's `error` means for a log line: strerror, or "leaves the device root (/tmp on
// its way is a link)" where a link or ".." on the way was refused.
std::string atomic_write_error_text(const std::string& path, int error);

// Writes the whole buffer to `fd`, going on after short writes and EINTR. False on an error.
bool fd_write_all(int fd, const void* data, size_t length);

// Removes the temporaries an interrupted atomic_write left in `folder`: every entry that is not a
// folder and whose name starts with `name_prefix` and ends with ".tmp". The count removed.
int atomic_write_leftovers_remove(const std::string& folder, const std::string& name_prefix);
