// The start-up clock and the key-activity clock of the control program.
#pragma once

#include <cstdint>

// Raises the start-up-done flag and stores the start-up time (end of startup_late_init).
void startup_done_mark();
bool startup_done();
// True when the start-up has finished and at least n ms have passed since; false before.
bool since_startup_elapsed(uint32_t n);
// Milliseconds since the start-up finished; when the stamp is still 0 it is set to now first.
uint32_t ms_since_startup();

// Stores now_ms as the time of the last panel key or encoder event.
void key_activity_mark();
// The stamp of the last key activity (0 before any) and whether there was any.
uint32_t key_activity_time();
bool key_activity_seen();
// Lowers the key-activity flag (the auto-save does, once the panel has been quiet for 2 s).
void key_activity_clear();

// The main loop's tick stamp: now_ms at the start of the last pass (0 before the first).
void main_loop_tick_mark();
uint32_t main_loop_tick_get();

// Start-up steps that take long (building the screens) say that they move on, so a start-up that
// progresses keeps its heartbeat to the supervisor while one that hangs still loses it. The app
// installs the heartbeat's alive mark; without it the call does nothing.
void startup_progress_hook_set(void (*progress)());
void startup_progress();

// Tests start from a clean state.
void startup_clock_reset();
