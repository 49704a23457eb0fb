// The one seam through which the programs run shell commands and change the host (clock, network,
// disks).
//
// On the device (host_paths.h: its build, root "/") a command runs for real. Off the device it is
// recorded and not run, unless the caller marks it as one that a sandboxed run really needs (the
// supervisor's process look-up and start of its own programs, mkdir and sync below the root);
// without a device root of its own nothing runs at all, and the record stays in memory. The
// removal of the device's own files (remove_device_tree) is done, not recorded, confined below the
// device root.
// Recorded commands are kept in memory for tests (the newest 1000) and appended to
// "<root>/tmp/host-commands.log" (bounded: past 512 kB it becomes "host-commands.log.1") so that
// a person can see what the programs would have done.
#pragma once

#include <string>
#include <vector>

namespace host {

enum class Sandbox {
    Record,  // off the device: record only
    Run,     // off the device: also run it (only for commands that stay inside the sandbox)
};

// Runs a command line through the shell (system()). Returns the shell's exit status, or 0 when the
// command was only recorded.
int shell_run(const std::string& command, Sandbox policy = Sandbox::Record);

// Runs a command line through the shell and returns its standard output (popen()). `ok` tells
// whether the command could be started. A recorded command returns an empty text.
std::string shell_capture(const std::string& command, bool* ok = nullptr,
                          Sandbox policy = Sandbox::Record);

// Runs a program with an argument vector, without a shell, and waits for it. Arguments are passed
// as they stand, so paths taken from outside cannot change what runs. Returns the exit status, -1
// when it could not be started, 0 when only recorded.
int exec_argv(const std::vector<std::string>& argv, Sandbox policy = Sandbox::Record);

// Removes the device's file or folder `absolute` (a device path, "/run/media/.../config/") with
// all it holds, as "rm -rf" does, on the device and off it alike: the device's own files below the
// device root are really removed there, never anything outside it. No shell runs; no link is
// followed (a link met on the way to it refuses the removal, a link inside it is removed as a
// link), and a path with ".." is refused. Nothing there counts as removed. Off the device it is
// noted in the command log as "done: rm -rf <path>". Returns 0, or the errno of the first
// failure with the reason in `error` (when given).
int remove_device_tree(const std::string& absolute, std::string* error = nullptr);

// Sets the wall clock (seconds and microseconds since the epoch). Recorded off the device.
int set_wall_clock(long long seconds, long microseconds);

// What was recorded in this process (the newest 1000), oldest first; clear_recorded() empties
// the list.
std::vector<std::string> recorded_commands();
void clear_recorded();

}  // namespace host
