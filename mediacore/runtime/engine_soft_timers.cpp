#include "mediacore/runtime/engine_soft_timers.h"

SoftTimerTable& engine_soft_timers() {
    static SoftTimerTable table(ClockSetBack::NotElapsed, SoftTimerTable::NullCallback::Refuse);
    return table;
}
