/*
 * Keeps one process-wide time, shared by all instances: the constructor sets it before installing
 * the clock and sleep hooks, and the destructor restores the system ones.
 */
#include "common/virtual_clock.h"

#include <atomic>

#include "common/time_util.h"

namespace {
std::atomic<uint64_t> g_now{0};
}

VirtualClock::VirtualClock(uint64_t start_ms) {
    g_now.store(start_ms);
    set_test_clock(&VirtualClock::now);
    set_test_delay(&VirtualClock::advance);
}

VirtualClock::~VirtualClock() {
    set_test_delay(nullptr);
    set_test_clock(nullptr);
}

uint64_t VirtualClock::now() {
    return g_now.load();
}
void VirtualClock::set(uint64_t ms) {
    g_now.store(ms);
}
void VirtualClock::advance(uint32_t ms) {
    g_now.fetch_add(ms);
}
