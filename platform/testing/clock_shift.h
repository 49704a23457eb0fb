// Tests of what a running program does when its wall clock is set: a preload that shifts the
// program's wall clock (never the machine's) by the seconds a file holds, changed while it runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

namespace testing_support {

// The clock sets such a test goes through, in order: back and forward by an hour, then by a day.
struct ClockSet {
    const char* what;
    long long seconds;  // the shift from the machine's clock
};
const std::vector<ClockSet>& clock_sets();

// When a reading of a running time was asked and answered.
struct ReadingSpan {
    std::chrono::steady_clock::time_point asked, answered;
};
// "" when a running time (whole seconds) grew from `before`, read in `first`, to `after`, read in
// `second`, by the time that passed between the two readings, give or take a second of each;
// else what it grew by and what passed.
std::string grown_as_time_passed(long before, long after, const ReadingSpan& first,
                                 const ReadingSpan& second);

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
