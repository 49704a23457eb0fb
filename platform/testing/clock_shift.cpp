/*
 * Shifts the wall clock of child programs through a small file. The constructor writes a zero
 * shift, env() hands the file's path and the preload library to a child, and set() replaces the
 * number while the child runs. grown_as_time_passed() judges a running time against the steady
 * clock, which the shift leaves alone.
 */
#include "platform/testing/clock_shift.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace testing_support {

const std::vector<ClockSet>& clock_sets() {
    static const std::vector<ClockSet> sets = {{"back an hour", -3600},
                                               {"forward an hour", 3600},
                                               {"back a day", -86400},
                                               {"forward a day", 86400}};
    return sets;
}

std::string grown_as_time_passed(long before, long after, const ReadingSpan& first,
                                 const ReadingSpan& second) {
    const auto seconds = [](std::chrono::steady_clock::duration d) {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
    };
    // The bounds come from the closest and the farthest two moments the readings can have. Asked
    // at 0 s and answered at 1 s, then asked at 10 s and answered at 12 s: 9 - 1 = 8 at least, 12
    // + 1 = 13 at most.
    const long least = seconds(second.asked - first.answered) - 1;
    const long most = seconds(second.answered - first.asked) + 1;
    const long grown = after - before;
    if (grown >= least && grown <= most) return "";
    return "grew by " + std::to_string(grown) + " s (" + std::to_string(before) + " to " +
           std::to_string(after) + ") while " + std::to_string(least) + " to " +
           std::to_string(most) + " s passed";
}

ClockShift::ClockShift() : file_(dir_.write("clock-shift", "0\n")) {}

EnvList ClockShift::env() const {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options = asan && *asan ? std::string(asan) + ":" : "";
    options += "verify_asan_link_order=0";
    return {{"LD_PRELOAD", build_dir() + "/bin/libclock_shift_preload.so"},
            {"ASAN_OPTIONS", options},
            {"PEMO_CLOCK_SHIFT_FILE", file_}};
}

bool ClockShift::moves(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/libclock_shift_preload.so") != std::string::npos) return true;
    return false;
}

void ClockShift::set(long long seconds) {
    const std::string next = dir_.write("clock-shift.next", std::to_string(seconds) + "\n");
    // Both names lie in the same folder, so the rename swaps the file in one step.
    std::rename(next.c_str(), file_.c_str());
}

}  // namespace testing_support
