// The control program's soft-timer table, run once per main-loop pass. Main thread only.
#pragma once

#include "common/soft_timer.h"

SoftTimerTable& soft_timer_table();
int soft_timer_start(SoftTimerCallback callback, uint32_t delay);
int soft_timer_stop(SoftTimerCallback callback);
int soft_timer_armed(SoftTimerCallback callback);
void soft_timer_run();
