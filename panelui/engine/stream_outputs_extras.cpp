/*
 * Stops and restarts the engine's outputs through the session's direct switch requests, which
 * leave the panel's own switches as they are. Two flags carry what was stopped from the stop to
 * the restart.
 */
#include "panelui/engine/stream_outputs_extras.h"

#include <cstdint>

#include "panelui/engine/board_status.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/engine_requests_send.h"
#include "panelui/engine/stream_session.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/runtime/user_setting.h"

namespace {
bool g_push_stopped = false;
bool g_ndi_stopped = false;
}  // namespace

void stream_outputs_stop_remember() {
    if (engine_push_status_get() != 0) {
        stream_session_engine_push(false);
        // Only set here, never cleared, so a second stop that finds the push already off still
        // leaves it to be restarted.
        g_push_stopped = true;
    }
    if (engine_ndi_push_get() != 0) {
        stream_session_engine_ndi(false);
        g_ndi_stopped = true;
    }
}

bool stream_outputs_restart() {
    if (!g_push_stopped && !g_ndi_stopped) return false;
    if (g_push_stopped) stream_session_engine_push(true);
    if (g_ndi_stopped) stream_session_engine_ndi(true);
    // Cleared without waiting for the engine's answers; a second restart sends nothing.
    g_push_stopped = g_ndi_stopped = false;
    return true;
}

bool stream_outputs_push_remembered() {
    return g_push_stopped;
}

bool stream_outputs_ndi_remembered() {
    return g_ndi_stopped;
}

void stream_display_mode_set(int on) {
    // Stored before the send, so that the configuration goes out with the new mode.
    settings_get()->stream_display_mode = on != 0 ? 1 : 0;
    stream_video_cfg_send_current();
}

int device_temperature_peek() {
    uint32_t answer = 0;
    if (!link_request_answered_a53(104, 33, 0, 0, 0, answer)) return -1;
    // Keeps bits 16 to 23 only: 0x012D0300 gives 0x2D, 45 degrees. The result is 0 to 255, so -1
    // stays distinct.
    return static_cast<uint8_t>(answer >> 16);
}

int board_state_test_1() {
    return 1;
}
int board_state_test_2() {
    return 1;
}
int board_state_test_3() {
    return 1;
}
int board_state_test_4() {
    return 1;
}
int board_state_test_5() {
    return 1;
}

void stream_outputs_extras_reset() {
    g_push_stopped = g_ndi_stopped = false;
}
