/*
 * Runs a background thread that sets the clock once, then alternates between a synchronisation
 * pass and a sleep whose length the pass chooses. The stop flag, guarded by the mutex, ends the
 * loop, and the condition variable cuts the sleep short.
 */
#include "panelui/gui/port/time_sync.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

#include "common/time_util.h"
#include "panelui/gui/pages/page_timer_clock.h"
#include "panelui/runtime/user_setting.h"
#include "platform/thread_start.h"

namespace {

std::thread g_thread;
std::mutex g_mutex;
std::condition_variable g_wake;
bool g_stop = false;

void run() {
    time_start_apply(time(nullptr));
    TimeSyncState state;
    std::unique_lock<std::mutex> lock(g_mutex);
    while (!g_stop) {
        // Unlocked during the pass, so that a slow synchronisation does not keep time_sync_stop
        // from setting the flag.
        lock.unlock();
        const bool on = settings_get()->time_sync_on != 0;
        const uint32_t sleep =
            time_sync_pass(state, static_cast<uint32_t>(now_ms()), on, time_sync_http);
        lock.lock();
        // The predicate is tested before sleeping, so a stop requested during the pass is not
        // missed.
        g_wake.wait_for(lock, std::chrono::milliseconds(sleep), [] { return g_stop; });
    }
}

}  // namespace

uint32_t time_sync_pass(TimeSyncState& state, uint32_t now, bool switch_on, int (*sync)()) {
    if (!switch_on) return kTimeSyncIdleMs;
    if (!state.attempted ||
        elapsed_ms_at(now, state.last_ms, kTimeSyncPeriodMs, ClockSetBack::Elapsed)) {
        sync();
        // The attempt counts whether it worked or not: a failure is tried again 60 s later.
        state.attempted = true;
        // Counted from the start of the attempt, since `now` was taken before sync ran.
        state.last_ms = now;
    }
    return kTimeSyncCheckMs;
}

void time_sync_start() {
    if (g_thread.joinable()) return;
    g_stop = false;
    g_thread = host::thread_start(run);
}

void time_sync_stop() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_stop = true;
    }
    g_wake.notify_all();
    // Waits for a pass in progress to finish; joining also lets time_sync_start run again.
    if (g_thread.joinable()) g_thread.join();
}
