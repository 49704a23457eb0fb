/*
 * Reads the monotonic clock, sleeps, and decides whether a 32-bit time stamp is n milliseconds
 * old. The elapsed helpers cut now_ms to its low 32 bits and leave the decision to elapsed_ms_at,
 * which ms_until_elapsed_at also asks first. Two atomic hooks, null by default, let a test replace
 * the clock and the sleep.
 */
#include "common/time_util.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <atomic>

namespace {
std::atomic<TestClock> g_test_clock{nullptr};
std::atomic<TestDelay> g_test_delay{nullptr};
}  // namespace

uint64_t now_ms() {
    // The hook is loaded once into a local, so a reset to nullptr by another thread cannot fall
    // between the check and the call.
    if (TestClock clock = g_test_clock.load(std::memory_order_acquire)) return clock();
    return static_cast<uint64_t>(monotonic_ms());
}

int64_t monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Example across the wrap: start 0xFFFFFF00 and now 45 differ by 301; the wrap step takes one off,
// so n = 300 has elapsed and n = 301 has not.
bool elapsed_ms_at(uint32_t now, uint32_t start, uint32_t n, ClockSetBack rule) {
    constexpr uint32_t kHalf = 0x80000000u;
    if (now >= start) return now - start >= n;
    if (start < kHalf || now >= kHalf - 1) return rule == ClockSetBack::Elapsed;
    // start in the upper half, now in the lower half: the counter wrapped.
    return static_cast<uint32_t>(now - start - 1u) >= n;
}

uint32_t ms_until_elapsed_at(uint32_t now, uint32_t start, uint32_t n, ClockSetBack rule,
                             uint32_t cap) {
    constexpr uint32_t kHalf = 0x80000000u;
    if (elapsed_ms_at(now, start, n, rule)) return 0;
    uint32_t passed = 0;
    if (now >= start)
        passed = now - start;
    else if (start >= kHalf && now < kHalf - 1)
        passed = now - start - 1u;  // counted across the wrap, as elapsed_ms_at counts it
    else
        return cap;
    // Not elapsed means n > passed, so this cannot underflow: n = 300 with 299 passed leaves 1.
    const uint32_t left = n - passed;
    return left < cap ? left : cap;
}

bool elapsed_ms(uint32_t start, uint32_t n) {
    return elapsed_ms_at(static_cast<uint32_t>(now_ms()), start, n, ClockSetBack::Elapsed);
}

bool engine_elapsed_ms(uint32_t start, uint32_t n) {
    return elapsed_ms_at(static_cast<uint32_t>(now_ms()), start, n, ClockSetBack::NotElapsed);
}

void delay_ms(uint32_t n) {
    if (TestDelay delay = g_test_delay.load(std::memory_order_acquire)) return delay(n);
    // nanosleep rather than usleep(n * 1000): that product overflows 32 bits above 71 minutes.
    timespec left{static_cast<time_t>(n / 1000u), static_cast<long>(n % 1000u) * 1000000L};
    // An interrupted nanosleep writes the remaining time into left, so the loop resumes instead of
    // starting over.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void set_test_clock(TestClock clock) {
    g_test_clock.store(clock, std::memory_order_release);
}

void set_test_delay(TestDelay delay) {
    g_test_delay.store(delay, std::memory_order_release);
}
