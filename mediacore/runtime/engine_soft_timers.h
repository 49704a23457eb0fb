// The engine's soft-timer table, run by the command thread.
#pragma once

#include "common/soft_timer.h"

SoftTimerTable& engine_soft_timers();
