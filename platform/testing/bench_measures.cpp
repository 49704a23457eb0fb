/*
 * Reads per-process and per-thread counters from /proc and turns them, with timed requests, into
 * printed benchmark figures. The counters are running totals, so a reading means something only as
 * the difference of two: print_idle_cpu takes CPU readings around a sleep, and wake_ups_since
 * subtracts two thread_wake_ups results. Threads are matched between readings by the text "<thread
 * id> <name>", which both per-thread readers build the same way.
 */
#include "platform/testing/bench_measures.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace testing_support {
namespace {

// utime + stime of a /proc stat line, in seconds. The name may hold spaces and parentheses:
// the fields start after the last ')'.
double stat_cpu_seconds(const std::string& text) {
    // An unreadable or vanished stat file arrives as empty text, has no ')' and counts as 0
    // seconds.
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size()) return 0;
    unsigned long utime = 0, stime = 0;
    // After the name: state and 10 more fields, then utime and stime.
    std::sscanf(text.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                &utime, &stime);
    // The kernel counts in clock ticks: at 100 ticks per second, utime 200 and stime 50 give 2.5
    // s.
    return static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK);
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

double cpu_seconds_of(pid_t pid) {
    return stat_cpu_seconds(read_text("/proc/" + std::to_string(pid) + "/stat"));
}

std::map<std::string, long> thread_wake_ups(pid_t pid) {
    std::map<std::string, long> out;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // With an error code, opening the directory of a process that is gone gives an empty loop
    // instead of an exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
        const std::string text = read_text(entry.path() / "status");
        // The leading newline ties the key to the start of a line, so
        // "nonvoluntary_ctxt_switches:" cannot match.
        const std::string name_key = "Name:\t", key = "\nvoluntary_ctxt_switches:";
        const size_t at = text.find(key);
        if (at == std::string::npos) continue;
        std::string name;
        if (text.compare(0, name_key.size(), name_key) == 0)
            name = text.substr(name_key.size(), text.find('\n') - name_key.size());
        out[entry.path().filename().string() + " " + name] =
            std::atol(text.c_str() + at + key.size());
    }
    return out;
}

std::vector<std::pair<std::string, long>> wake_ups_since(const std::map<std::string, long>& before,
                                                         const std::map<std::string, long>& now) {
    std::vector<std::pair<std::string, long>> out;
    // Only threads present in `now` are listed; one that ended since `before` drops out. A count
    // of 120 before and 150 now gives 30.
    for (const auto& thread : now) {
        const auto earlier = before.find(thread.first);
        out.emplace_back(thread.first,
                         thread.second - (earlier == before.end() ? 0 : earlier->second));
    }
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

std::vector<std::pair<std::string, double>> thread_cpu(pid_t pid) {
    std::vector<std::pair<std::string, double>> out;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
        const std::string text = read_text(entry.path() / "stat");
        const size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        out.emplace_back(
            entry.path().filename().string() + " " + text.substr(open + 1, close - open - 1),
            stat_cpu_seconds(text));
    }
    return out;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Rounds to the nearest position instead of interpolating: four values at p 0.5 give 0.5 * 3 +
    // 0.5 = 2, the third value; 100 values at 0.99 give 98.51, so index 98.
    return values[std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5))];
}

void print_round_trips(const std::string& label, int requests, uint8_t& serial,
                       const std::function<bool(uint8_t serial, int wait_ms)>& ask) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> ms;
    int lost = 0;
    for (int i = 0; i < requests; ++i) {
        const auto sent = Clock::now();
        // The caller's serial is raised before each request and stays raised afterwards, so a
        // following call continues the sequence; after 255 it wraps to 0. Unanswered requests are
        // counted but kept out of the times, so they do not stretch the percentiles.
        if (!ask(++serial, 1000)) {
            ++lost;
            continue;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
    std::printf("%s round trip, %d requests: median %.3f ms, p99 %.3f ms, %d unanswered\n",
                label.c_str(), requests, percentile(ms, 0.5), percentile(ms, 0.99), lost);
}

void print_idle_cpu(const std::string& label, pid_t pid, int seconds) {
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the last answer's work settles
    const double before = cpu_seconds_of(pid);
    const auto threads_before = thread_cpu(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));  // the span being measured
    for (const auto& [name, after] : thread_cpu(pid)) {
        // A thread that started during the span has no earlier entry and is measured from 0.
        double was = 0;
        for (const auto& [n, v] : threads_before)
            if (n == name) was = v;
        if (after - was > 0)
            std::printf("  thread %s: %.4f CPU s per s\n", name.c_str(), (after - was) / seconds);
    }
    // The process total also holds the time of threads that ended during the span, which the lines
    // per thread cannot show.
    const double idle = cpu_seconds_of(pid) - before;
    std::printf("%s idle: %.4f CPU s per s (%d s)\n", label.c_str(), idle / seconds, seconds);
}

}  // namespace testing_support
