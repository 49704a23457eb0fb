#include "panelui/mixer/mixer_startup.h"

#include <cstdio>

#include "common/time_util.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/mixer/pip_geometry.h"
#include "panelui/mixer/stored_views.h"
#include "panelui/runtime/soft_timers.h"

namespace {

struct StateRequest {
    uint8_t cmd, sub, d1;
};

// After the 16 empty-view flags: the layer states of both views (PST and PGM, layer 0 then 1),
// logo on/off, picture, X and Y; background on/off and picture; the chroma-key block; then the
// output format (a mixer that runs another than the one held is told it) and the serial number
// (the answers' device id), so that what the program reports after its start is what runs.
constexpr StateRequest kStateRequests[] = {
    {241, 0, 0},  {241, 6, 0}, {241, 0, 1}, {241, 6, 1},   {146, 7, 0}, {146, 1, 0},  {146, 17, 0},
    {146, 19, 0}, {147, 7, 0}, {147, 1, 0}, {241, 180, 0}, {116, 1, 0}, {241, 68, 0},
};
constexpr int kStateSteps =
    kStoredViews + static_cast<int>(sizeof kStateRequests / sizeof kStateRequests[0]);
constexpr int kNoFetch = -1;

// The start-up state is fetched one request per main-loop pass, so the loop (and the remote
// port) turns meanwhile. Pending: the mixer has not answered yet; nothing is asked of it but a
// probe until it does.
bool g_state_pending = false;
int g_fetch_step = kNoFetch;
uint32_t g_probe_time = 0;

void wait_for_the_mixer() {
    g_state_pending = true;
    g_fetch_step = kNoFetch;
    g_probe_time = static_cast<uint32_t>(now_ms());
}

// One request of the fetch; the layer check is armed after the last answer.
void fetch_step() {
    const int step = g_fetch_step;
    if (step < kStoredViews) {
        view_empty_flag_read(step);
    } else {
        const StateRequest& r = kStateRequests[step - kStoredViews];
        link_request_a53(r.cmd, r.sub, r.d1, 0, 0);
    }
    if (!mixer_link_up()) {
        // It stopped answering: the rest would each wait out its time-out. Asked again later.
        std::printf("mixer not answering: its state is fetched once it answers\r\n");
        std::fflush(stdout);
        wait_for_the_mixer();
        return;
    }
    g_fetch_step = step + 1;
    if (g_fetch_step == kStateSteps) {
        g_fetch_step = kNoFetch;
        soft_timer_start(CheckLayerSettingChange, 200);
    }
}

}  // namespace

bool mixer_startup_attach() {
    g_state_pending = false;
    g_fetch_step = kNoFetch;
    if (!mixer_link_attach()) return false;
    main_CheckBoadVersion();
    return true;
}

void mixer_startup_late_queries() {
    // A mixer that did not answer the board-version request would make each request of the
    // fetch wait its full time-out in turn.
    if (!mixer_link_up()) {
        wait_for_the_mixer();
        std::printf("mixer not answering: its state is fetched once it answers\r\n");
        std::fflush(stdout);
        return;
    }
    g_state_pending = false;
    g_fetch_step = 0;
}

bool mixer_startup_state_pending() {
    return g_state_pending || g_fetch_step != kNoFetch;
}

void mixer_loop_status_step() {
    mixer_status_query_due();
    if (g_fetch_step != kNoFetch) {
        fetch_step();
        return;
    }
    if (!g_state_pending) return;
    if (mixer_link_up()) {
        // Whatever frame came (a probe's answer, a status answer, an event), the mixer is there.
        g_state_pending = false;
        std::printf("mixer answering: fetching its state\r\n");
        std::fflush(stdout);
        main_CheckBoadVersion();
        g_fetch_step = 0;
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
