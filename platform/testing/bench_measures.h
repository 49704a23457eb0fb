// Measures for benchmarks: request round trips and the CPU time of a process and its threads.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// CPU seconds (user and system) a process has used so far.
double cpu_seconds_of(pid_t pid);

// Times each thread of a process that runs now has gone to sleep and been woken (its voluntary
// context switches), keyed "<thread id> <thread name>".
std::map<std::string, long> thread_wake_ups(pid_t pid);

// What each thread of `now` added since `before` (a thread started meanwhile counts from 0), the
// busiest first.
std::vector<std::pair<std::string, long>> wake_ups_since(const std::map<std::string, long>& before,
                                                         const std::map<std::string, long>& now);

// CPU seconds of each thread of a process, named "<thread id> <thread name>".
std::vector<std::pair<std::string, double>> thread_cpu(pid_t pid);

// The value at fraction `p` (0..1) of the sorted values; 0 for none.
double percentile(std::vector<double> values, double p);

// Sends `requests` requests one after another through `ask` (serial, wait in ms; true when
// answered) and prints the median and 99th percentile of the answered ones' round trips.
void print_round_trips(const std::string& label, int requests, uint8_t& serial,
                       const std::function<bool(uint8_t serial, int wait_ms)>& ask);

// Leaves the process alone for a second, then measures `seconds` more and prints its CPU time
// per second, and that of each thread that used any.
void print_idle_cpu(const std::string& label, pid_t pid, int seconds);

}  // namespace testing_support
