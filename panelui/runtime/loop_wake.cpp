#include "panelui/runtime/loop_wake.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {
std::mutex g_lock;
std::condition_variable g_wake;
uint64_t g_notes = 0;
}  // namespace

void loop_wake_note() {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        ++g_notes;
    }
    g_wake.notify_all();
}

uint64_t loop_wake_count() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_notes;
}

void loop_wake_wait(uint64_t seen, uint32_t timeout_ms) {
    std::unique_lock<std::mutex> guard(g_lock);
    g_wake.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                    [seen] { return g_notes != seen; });
}
