// The engine's soft-timer table, run by the command thread. Arming a timer wakes that thread
// (command_loop_wake), so it may sleep until the first timer it knows of.
#pragma once

#include "common/soft_timer.h"

SoftTimerTable& engine_soft_timers();
