// Which processes the supervisor may signal.
//
// On the device every process of a watched program's name is the device's own, as the supervisor
// has always treated it. Off the device several sandboxes (and other software) share the host: a
// process counts as this supervisor's only when its device root (PEMO_DEVICE_ROOT in its initial
// environment, inherited from the supervisor that started it) is the supervisor's own. A process
// whose environment cannot be read is somebody else's.
#pragma once

#include <string>
#include <vector>

// Ids of the processes whose process-table name (the kernel's, at most 15 characters) is exactly
// `name`, lowest first, read from /proc without starting a process. False when /proc cannot be
// read.
bool processes_named(const std::string& name, std::vector<int>* pids);

// True when the process has ended and only waits to be reaped (or is gone already).
bool process_is_zombie(int pid);

// True while the process lives (not a zombie) under exactly this process-table name: one read of
// its stat file, the check of a process found before (its id may since have gone to another).
bool process_runs_as(int pid, const std::string& name);

// The device root a process was started with ("/" when it carries none), "" when unreadable.
std::string process_device_root(int pid);

// True when the supervisor may signal the process (see above).
bool process_is_ours(int pid);
