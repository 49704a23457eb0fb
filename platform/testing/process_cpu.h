// Measures for benchmarks: CPU time of a process's threads and percentiles of timings.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// CPU seconds of each thread of a process, named "<thread id> <thread name>".
std::vector<std::pair<std::string, double>> thread_cpu(pid_t pid);

// The value at fraction `p` (0..1) of the sorted values; `values` must not be empty.
double percentile(std::vector<double> values, double p);

}  // namespace testing_support
