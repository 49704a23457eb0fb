#include "panelui/mixer/mixer_startup.h"

#include <cstdio>

#include "common/time_util.h"
#include "panelui/mixer/layer_senders.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/mixer/pip_geometry.h"
#include "panelui/mixer/stored_views.h"
#include "panelui/runtime/soft_timers.h"

namespace {

// The start-up state has not been fetched yet: the mixer did not answer when start-up asked.
bool g_state_pending = false;
uint32_t g_probe_time = 0;

// Empty flags, layers, logo, background and chroma key, as the mixer holds them; then the layer
// check once the answers are in.
void fetch_startup_state() {
    view_empty_flags_read_all();
    layer_states_query();
    // Logo on/off, picture, X and Y; background on/off and picture; chroma-key block.
    link_request_a53(146, 7, 0, 0, 0);
    link_request_a53(146, 1, 0, 0, 0);
    link_request_a53(146, 17, 0, 0, 0);
    link_request_a53(146, 19, 0, 0, 0);
    link_request_a53(147, 7, 0, 0, 0);
    link_request_a53(147, 1, 0, 0, 0);
    link_request_a53(241, 180, 0, 0, 0);
    soft_timer_start(CheckLayerSettingChange, 200);
}

}  // namespace

bool mixer_startup_attach() {
    g_state_pending = false;
    if (!mixer_link_attach()) return false;
    main_CheckBoadVersion();
    return true;
}

void mixer_startup_late_queries() {
    // A mixer that did not answer the board-version request would make each of the requests below
    // wait its full time-out in turn, keeping the main loop (and the remote port) from starting.
    if (!mixer_link_up()) {
        g_state_pending = true;
        g_probe_time = static_cast<uint32_t>(now_ms());
        std::printf("mixer not answering: its state is fetched once it answers\r\n");
        std::fflush(stdout);
        return;
    }
    g_state_pending = false;
    fetch_startup_state();
}

bool mixer_startup_state_pending() {
    return g_state_pending;
}

void mixer_loop_status_step() {
    mixer_status_query_due();
    if (!g_state_pending) return;
    if (mixer_link_up()) {
        // Whatever frame came (a probe's answer, a status answer, an event), the mixer is there.
        g_state_pending = false;
        std::printf("mixer answering: fetching its state\r\n");
        std::fflush(stdout);
        main_CheckBoadVersion();
        fetch_startup_state();
        return;
    }
    if (elapsed_ms(g_probe_time, kMixerProbePeriodMs)) {
        g_probe_time = static_cast<uint32_t>(now_ms());
        mixer_link_probe();
    }
}

void mixer_loop_poll_step() {
    link_poll_a53();
}
