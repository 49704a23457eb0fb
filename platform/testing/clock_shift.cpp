#include "platform/testing/clock_shift.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace testing_support {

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
    std::rename(next.c_str(), file_.c_str());
}

}  // namespace testing_support
