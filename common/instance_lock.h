// One running instance of a program per device root. At start-up a program takes an exclusive
// lock on "<root>/tmp/<program>.lock" (on the device "/tmp/<program>.lock") and keeps it for its
// whole life; the kernel drops the lock with the process, so a killed program never leaves a stale
// one behind. The file holds the holder's process id, so a refused start can name it.
#pragma once

#include <sys/types.h>

#include <string>

enum class InstanceLock {
    Taken,        // this process holds the lock until it ends
    HeldByOther,  // another live process holds it (its id in `holder`, 0 when unreadable)
    Unavailable,  // the lock file could not be made or locked (reason in `error`)
};

// Takes the lock of `program` below the device root. The descriptor stays open (close-on-exec, so
// programs started later do not inherit it).
InstanceLock instance_lock_take(const std::string& program, pid_t* holder = nullptr,
                                std::string* error = nullptr);

// The lock file's path for `program` below the device root.
std::string instance_lock_path(const std::string& program);

// Takes the lock, or prints why not ("<program> already running (pid N)") to standard error and
// returns false: the caller ends with a failure status.
bool instance_lock_or_explain(const std::string& program);

// True when another live process holds `program`'s lock below the device root (its id in
// `holder`, 0 when unreadable). Makes nothing: a start refused before it takes the lock (a port
// it needs is taken) asks this to tell a second instance on this root as that.
bool instance_lock_held_elsewhere(const std::string& program, pid_t* holder = nullptr);

// "<program> already running (pid N) on device root R" on standard error.
void instance_lock_explain_held(const std::string& program, pid_t holder);

// The check of a start whose port is taken: says "already running" when an instance on
// this device root holds the lock (true), else returns false and the caller tells of the port.
bool instance_lock_explain_if_held(const std::string& program);
