// Millisecond time helpers of both programs.
//
// Time stamps are milliseconds of the monotonic clock kept in 32-bit words; `elapsed_ms` compares
// them across the 32-bit wrap. The appliance sets its own wall clock (time panel, time service,
// the stored date at start), so no interval, time-out or running time is measured on it: the wall
// clock only shows the time of day (file names, log stamps, the time panel). The two programs
// differ only in how they read a stamp that stands after `now` without a wrap (a test clock set
// back): the control program takes it as elapsed, the media engine as not elapsed.
#pragma once

#include <cstdint>

// How a clock that stands before the start stamp (without a 32-bit wrap) is read.
enum class ClockSetBack {
    Elapsed,     // control program
    NotElapsed,  // media engine
};

// Milliseconds of CLOCK_MONOTONIC, which setting the time cannot move; callers keep the low 32
// bits. Not a time of day.
uint64_t now_ms();

// The same clock, never replaced by a test clock: for media time stamps, which follow the pictures
// and sound really written whatever clock a test drives the timers with.
int64_t monotonic_ms();

// The wrap rule itself, for a given `now`.
bool elapsed_ms_at(uint32_t now, uint32_t start, uint32_t n, ClockSetBack rule);

// Milliseconds from `now` until elapsed_ms_at(now, start, n, rule) turns true: 0 when it is
// already, at most `cap`. A clock set back that the rule reads as not elapsed answers `cap`: how
// far it went back is not known, so the caller looks again then.
uint32_t ms_until_elapsed_at(uint32_t now, uint32_t start, uint32_t n, ClockSetBack rule,
                             uint32_t cap);

// True when at least n ms have passed since `start` (control program's rule).
bool elapsed_ms(uint32_t start, uint32_t n);
// The media engine's form of elapsed_ms.
bool engine_elapsed_ms(uint32_t start, uint32_t n);

// Sleeps n milliseconds. sleep_ms is a second name of the same operation.
void delay_ms(uint32_t n);
inline void sleep_ms(uint32_t n) {
    delay_ms(n);
}

// Tests replace the clock that now_ms reads; nullptr restores the system clock.
using TestClock = uint64_t (*)();
void set_test_clock(TestClock clock);
// Tests replace the sleep of delay_ms (e.g. to advance a test clock); nullptr restores usleep.
using TestDelay = void (*)(uint32_t ms);
void set_test_delay(TestDelay delay);
