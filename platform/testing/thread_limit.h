// Tests of what a program does when the system cannot start a thread: a child process under a real
// limit, and a preload for whole programs that fails thread creation while a file exists.
#pragma once

#include <functional>
#include <string>

#include "platform/testing/child_process.h"

namespace testing_support {

// In a death-test child: gives root's rights up for those of "nobody" (the limit does not hold for
// root), allows the user no further task (RLIMIT_NPROC of 1: this process is its one) and ends
// with body()'s result as the exit status. _exit: the leak check of a normal exit would need a
// thread of its own.
[[noreturn]] void run_without_threads(const std::function<int()>& body);

// A check in such a child: prints what failed to standard error and answers 1, else 0.
int child_check(bool ok, const char* what);

// The environment that makes every pthread_create of a started program fail (as the system does
// when it is out of processes) for as long as `file` exists: the preload library of the build and
// the sanitizer's consent to a library loaded before it.
EnvList thread_fail_env(const std::string& file);

}  // namespace testing_support
