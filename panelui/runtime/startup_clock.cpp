/*
 * Keeps the start-up, key-activity and main-loop stamps in atomics, each a now_ms value cut to 32
 * bits, so threads can read them without a lock. startup_clock_reset leaves the progress hook
 * installed.
 */
#include "panelui/runtime/startup_clock.h"

#include <atomic>

#include "common/time_util.h"

namespace {
std::atomic<bool> g_startup_done{false};
std::atomic<uint32_t> g_startup_time{0};
std::atomic<bool> g_key_activity{false};
std::atomic<uint32_t> g_key_activity_time{0};
std::atomic<uint32_t> g_main_loop_tick{0};
std::atomic<void (*)()> g_startup_progress{nullptr};
}  // namespace

void startup_progress_hook_set(void (*progress)()) {
    g_startup_progress = progress;
}

void startup_progress() {
    // Loaded once, so the pointer tested is the pointer called.
    if (auto progress = g_startup_progress.load()) progress();
}

void startup_done_mark() {
    // Time before flag: a reader that sees the flag raised then finds the time already stored.
    g_startup_time = static_cast<uint32_t>(now_ms());
    g_startup_done = true;
}

bool startup_done() {
    return g_startup_done;
}

bool since_startup_elapsed(uint32_t n) {
    return g_startup_done && elapsed_ms(g_startup_time, n);
}

uint32_t ms_since_startup() {
    uint32_t now = static_cast<uint32_t>(now_ms());
    uint32_t expected = 0;
    // Only one caller can swap the 0 for its time; startup_done is not changed by it.
    if (g_startup_time.compare_exchange_strong(expected, now)) return 0;
    // Unsigned subtraction stays right across a wrap: 5 minus 0xFFFFFFFB is 10.
    return now - g_startup_time;
}

void key_activity_mark() {
    g_key_activity_time = static_cast<uint32_t>(now_ms());
    g_key_activity = true;
}

uint32_t key_activity_time() {
    return g_key_activity_time;
}
bool key_activity_seen() {
    return g_key_activity;
}
void key_activity_clear() {
    g_key_activity = false;
}

void main_loop_tick_mark() {
    g_main_loop_tick = static_cast<uint32_t>(now_ms());
}

uint32_t main_loop_tick_get() {
    return g_main_loop_tick;
}

void startup_clock_reset() {
    g_main_loop_tick = 0;
    g_startup_done = false;
    g_startup_time = 0;
    g_key_activity = false;
    g_key_activity_time = 0;
}
