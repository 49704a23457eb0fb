// The time-synchronisation thread of the GUI start: the clock set once from the settings' clock
// fields where it stands before their date (time_start_apply), then, while the automatic-time
// switch (settings byte 1415) is on, one synchronisation against the HTTP time service whenever 60
// s have passed since the last attempt (checked every second; the first pass at once); with the
// switch off it sleeps 5 s at a time. It makes no toolkit call.
#pragma once

#include <cstdint>

constexpr uint32_t kTimeSyncPeriodMs = 60000;
constexpr uint32_t kTimeSyncCheckMs = 1000;
constexpr uint32_t kTimeSyncIdleMs = 5000;

struct TimeSyncState {
    bool attempted = false;
    uint32_t last_ms = 0;
};

// One pass at `now`: runs `sync` when it is due and answers how long to sleep.
uint32_t time_sync_pass(TimeSyncState& state, uint32_t now, bool switch_on, int (*sync)());

void time_sync_start();
// Tests: ends the thread and waits for it.
void time_sync_stop();
