/*
 * Decides on each tick whether settings may be saved, then marks what changed and writes the
 * marked records. A three-step gate holds saving back until start-up has settled, and falls back
 * to its first step if start-up stops being done. The gate and its time stamp are plain statics
 * without a lock, so the tick, stop and reset calls belong on one thread.
 */
#include "panelui/app/auto_save.h"

#include <cstdint>
#include <cstring>

#include "common/time_util.h"
#include "panelui/app/saved_records.h"
#include "panelui/network/camera_control.h"
#include "panelui/runtime/startup_clock.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_store.h"

namespace {

constexpr uint32_t kStartupQuietMs = 15000;
constexpr uint32_t kKeyQuietMs = 2000;
// Bytes 0-9 (identifying word, input flags) never trigger a save.
constexpr size_t kCompareFrom = 10;

enum class Gate { WaitStartup, StartupSettling, Running };

Gate g_gate = Gate::WaitStartup;
// Has two uses: the start of the settling time, and once the gate runs, the time of the last save
// pass.
uint32_t g_stamp = 0;

uint32_t now32() {
    return static_cast<uint32_t>(now_ms());
}

// True once start-up has been done for 15 s; notes the time on each step.
bool startup_gate_open() {
    switch (g_gate) {
        case Gate::WaitStartup:
            if (startup_done()) {
                g_stamp = now32();
                g_gate = Gate::StartupSettling;
            }
            return false;
        case Gate::StartupSettling:
            if (!startup_done()) {
                g_gate = Gate::WaitStartup;
            } else if (elapsed_ms(g_stamp, kStartupQuietMs)) {
                // Restarting the stamp makes the first interval count from here, so with 5000 ms
                // the first save comes at least 20 s after start-up is seen done.
                g_stamp = now32();
                g_gate = Gate::Running;
            }
            return false;
        case Gate::Running:
            if (!startup_done()) {
                g_gate = Gate::WaitStartup;
                return false;
            }
            return true;
    }
    return false;
}

// Marks the settings record when bytes 10 on differ from the copy last seen here.
void settings_changes_note() {
    const uint8_t* current = reinterpret_cast<const uint8_t*>(settings_get());
    uint8_t* shadow = reinterpret_cast<uint8_t*>(settings_shadow_get());
    size_t length = sizeof(UserSetting) - kCompareFrom;
    if (std::memcmp(current + kCompareFrom, shadow + kCompareFrom, length) == 0) return;
    // The shadow is updated before anything is written, so after a failed write only the mark
    // remembers the change.
    std::memcpy(shadow + kCompareFrom, current + kCompareFrom, length);
    settings_saved_record().mark->mark();
}

}  // namespace

void auto_save_tick() {
    uint16_t interval = settings_get()->auto_save_interval_ms;
    if (interval == 0) return;
    if (!startup_gate_open()) return;
    if (!elapsed_ms(key_activity_time(), kKeyQuietMs)) return;
    key_activity_clear();
    if (!elapsed_ms(g_stamp, interval)) return;

    settings_changes_note();
    camera_control_changes_note();
    // Stamped whether or not the writes succeed, so a failing record is retried once per interval
    // and not on every pass.
    g_stamp = now32();
    saved_records_save_pending();
}

void auto_save_on_stop() {
    if (settings_get()->auto_save_interval_ms == 0 || g_gate != Gate::Running) return;
    settings_changes_note();
    saved_records_save_pending();
}

void auto_save_reset() {
    g_gate = Gate::WaitStartup;
    g_stamp = 0;
}
