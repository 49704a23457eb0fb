#include <atomic>

#include "core/internal.h"

namespace {
std::atomic<uint32_t> g_tick{0};
}

void lv_tick_inc(uint32_t tick_period) {
    g_tick.fetch_add(tick_period, std::memory_order_relaxed);
}

uint32_t lv_tick_get(void) {
    return g_tick.load(std::memory_order_relaxed);
}

uint32_t lv_tick_elaps(uint32_t prev_tick) {
    // Unsigned subtraction stays right across the wrap of the counter.
    return lv_tick_get() - prev_tick;
}

void lvgl_core::tick_reset() {
    g_tick.store(0);
}
