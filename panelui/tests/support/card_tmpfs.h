// A small card for update tests: a tmpfs of a given size mounted over a folder in a mount namespace
// of a child process's own, so a full card can be made without touching the host's file systems
// (the mount goes with the child). And a digest of every entry below a folder, to show that a
// failed update left a card byte for byte as it was.
#pragma once

#include <functional>
#include <string>

namespace panel_testing {

// Runs `body` in a child process with a mount namespace of its own (as root, or else inside a user
// namespace of its own) and a tmpfs of `megabytes` MiB mounted at `mount_point` (made when
// missing). Answers the body's exit status; -1 with `why` when this machine gives no namespace or
// no tmpfs, or the child did not end within `seconds`. `inodes`, when given, is the tmpfs's count
// of files and folders (its root folder among them).
int run_on_own_tmpfs(const std::string& mount_point, int megabytes,
                     const std::function<int()>& body, std::string* why, int seconds = 300,
                     int inodes = 0);

// One line per entry below `folder`, sorted: its path, kind (d, f, l, o), mode, size and the
// SHA-256 of a file's bytes (a link's target).
std::string tree_digest(const std::string& folder);

}  // namespace panel_testing
