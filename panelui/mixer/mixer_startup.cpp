#include "panelui/mixer/mixer_startup.h"

#include "panelui/mixer/layer_senders.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/mixer/pip_geometry.h"
#include "panelui/mixer/stored_views.h"
#include "panelui/runtime/soft_timers.h"

bool mixer_startup_attach() {
    if (!mixer_link_attach()) return false;
    main_CheckBoadVersion();
    return true;
}

void mixer_startup_late_queries() {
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

void mixer_loop_status_step() {
    mixer_status_query_due();
}

void mixer_loop_poll_step() {
    link_poll_a53();
}
