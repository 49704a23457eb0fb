// Tests of what a running program does when its wall clock is set: a preload that shifts the
// program's wall clock (never the machine's) by the seconds a file holds, changed while it runs.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

namespace testing_support {

class ClockShift {
  public:
    ClockShift();
    // The environment of every program whose clock the shift moves: the preload library of the
    // build, the sanitizer's consent to a library loaded before it, and the file.
    EnvList env() const;
    // Sets the programs' wall clock `seconds` ahead of the machine's (negative: back). Replaced
    // whole, so a program never reads half a number.
    void set(long long seconds);

    // True when the preload is loaded into the process `pid` (its clock follows the shift).
    static bool moves(pid_t pid);

  private:
    TempDir dir_;
    std::string file_;
};

}  // namespace testing_support
