/*
 * Two counters under one mutex and a condition variable let producers wake a waiting loop without
 * losing a note.
 */
#include "panelui/runtime/loop_wake.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {
std::mutex g_lock;
std::condition_variable g_wake;
uint64_t g_notes = 0;
uint64_t g_paced = 0;

void wake(bool paced) {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        ++g_notes;
        if (paced) ++g_paced;
    }
    g_wake.notify_all();
}
}  // namespace

void loop_wake_note() {
    wake(true);
}

void loop_wake_once() {
    wake(false);
}

uint64_t loop_wake_count() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_notes;
}

uint64_t loop_wake_paced_count() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_paced;
}

void loop_wake_wait(uint64_t seen, uint32_t timeout_ms) {
    std::unique_lock<std::mutex> guard(g_lock);
    // Comparing counts makes a note that came between the caller's reading of the count and this
    // wait end it at once; a spurious wakeup does not.
    g_wake.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                    [seen] { return g_notes != seen; });
}
