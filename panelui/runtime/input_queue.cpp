/*
 * Registers each loss report in one locked list, which the main loop walks to print due counts,
 * while threads that lose events only raise atomic counters.
 */
#include "panelui/runtime/input_queue.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "common/time_util.h"

namespace {

std::mutex& reports_lock() {
    static std::mutex m;
    return m;
}
// The queues are mostly static objects: built on first use, so any of them may register first.
std::vector<InputLossReport*>& reports() {
    static std::vector<InputLossReport*> list;
    return list;
}

}  // namespace

InputLossReport::InputLossReport(const char* source) : source_(source) {
    std::lock_guard<std::mutex> lock(reports_lock());
    // Using the lock and the list here completes both before this object is built, so at exit they
    // outlive a static report whose destructor still needs them.
    reports().push_back(this);
}

InputLossReport::~InputLossReport() {
    std::lock_guard<std::mutex> lock(reports_lock());
    auto& list = reports();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool InputLossReport::say_due(uint64_t now) {
    if (unsaid_.load(std::memory_order_relaxed) == 0) return false;
    if (said_once_ && now - said_ms_ < kInputQueueLossReportMs) return false;
    // Reads and zeroes in one step, so a loss noted meanwhile stays for the next line.
    const uint64_t count = unsaid_.exchange(0, std::memory_order_relaxed);
    std::printf("%s: input came faster than it was read, %llu event(s) lost\n", source_,
                static_cast<unsigned long long>(count));
    std::fflush(stdout);
    said_once_ = true;
    said_ms_ = now;
    return true;
}

int input_losses_say() {
    const uint64_t now = now_ms();
    std::lock_guard<std::mutex> lock(reports_lock());
    int lines = 0;
    for (InputLossReport* r : reports())
        lines += r->say_due(now) ? 1 : 0;
    return lines;
}
