/*
 * Gives CPU seconds thread by thread, parsed from the stat files under /proc, and percentiles by
 * sorting and taking the nearest rank.
 */
#include "platform/testing/process_cpu.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testing_support {

std::vector<std::pair<std::string, double>> thread_cpu(pid_t pid) {
    std::vector<std::pair<std::string, double>> out;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The name may hold spaces and parentheses: the fields start after the last ')'.
        const size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        unsigned long utime = 0, stime = 0;
        // Two characters on from the ')' is the state; it and the ten fields after it are skipped
        // to reach utime and stime.
        std::sscanf(text.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                    &utime, &stime);
        // Both times count clock ticks: 150 ticks at 100 a second give 1.5.
        out.emplace_back(
            entry.path().filename().string() + " " + text.substr(open + 1, close - open - 1),
            static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK));
    }
    return out;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    // Adding 0.5 rounds to the nearest index: four values at p = 0.5 give 0.5 * 3 + 0.5 = 2, the
    // third smallest.
    return values[std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5))];
}

}  // namespace testing_support
