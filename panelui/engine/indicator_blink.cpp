/*
 * Follows the engine on every pass, while one shared timestamp paces both indicator ticks.
 */
#include "panelui/engine/indicator_blink.h"

#include <cstdint>

#include "common/time_util.h"
#include "panelui/engine/output_indicators.h"

namespace {
uint32_t g_last_run = 0;
}

bool indicator_blink_tick() {
    indicators_follow_engine();
    if (!elapsed_ms(g_last_run, 1000)) return false;
    // Counted from now, so blinks missed in a stall are not caught up.
    g_last_run = static_cast<uint32_t>(now_ms());
    record_indicator_tick();
    stream_indicator_tick();
    return true;
}
