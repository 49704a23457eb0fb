/*
 * Passes the soft-timer calls on to one shared table, so what soft_timer_start arms is what the
 * stop, armed and run calls act on.
 */
#include "panelui/runtime/soft_timers.h"

SoftTimerTable& soft_timer_table() {
    // Built on the first call, whichever function makes it.
    static SoftTimerTable table(ClockSetBack::Elapsed, SoftTimerTable::NullCallback::AcceptUnused);
    return table;
}

int soft_timer_start(SoftTimerCallback callback, uint32_t delay) {
    return soft_timer_table().start(callback, delay);
}
int soft_timer_stop(SoftTimerCallback callback) {
    return soft_timer_table().stop(callback);
}
int soft_timer_armed(SoftTimerCallback callback) {
    return soft_timer_table().armed(callback);
}
void soft_timer_run() {
    soft_timer_table().run();
}

uint32_t soft_timer_ms_until_next(uint32_t cap) {
    return soft_timer_table().ms_until_next(cap);
}
