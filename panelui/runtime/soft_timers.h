// The control program's soft-timer table, run once per main-loop pass. Main thread only.
#pragma once

#include "common/soft_timer.h"

SoftTimerTable& soft_timer_table();
int soft_timer_start(SoftTimerCallback callback, uint32_t delay);
int soft_timer_stop(SoftTimerCallback callback);
int soft_timer_armed(SoftTimerCallback callback);
void soft_timer_run();
// Milliseconds until the next timer is due, at most `cap`.
uint32_t soft_timer_ms_until_next(uint32_t cap);
