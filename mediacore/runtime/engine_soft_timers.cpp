#include "mediacore/runtime/engine_soft_timers.h"

#include "mediacore/runtime/command_loop_wake.h"

SoftTimerTable& engine_soft_timers() {
    static SoftTimerTable table(ClockSetBack::NotElapsed, SoftTimerTable::NullCallback::Refuse);
    // The command thread sleeps until the timers it knew of: a new one wakes it to look again.
    static const bool hooked = (table.arm_hook_set(command_loop_wake_note), true);
    (void)hooked;
    return table;
}
