/*
 * Makes a camera channel current for both the PTZ page and outgoing commands, and judges readiness
 * from that channel's enable flag and protocol check result.
 */
#include "panelui/panel/camera_select.h"

#include <mutex>

#include "panelui/gui/pages/pages.h"
#include "panelui/network/camera_control.h"

namespace {
constexpr int kCameraInputs = 4;
}  // namespace

void ptz_camera_select(int channel) {
    if (channel < 0 || channel > kCameraAllChannels) return;
    camera_current_channel_store(channel);
    camera_channel_set(channel);
}

void ptz_camera_select_by_input(int input) {
    if (input < 0 || input >= kCameraInputs) return;
    ptz_camera_select(input);
    if (page_pvw_window_sel_get() != 0) page_pvw_window_sel_set(input, 1);
}

bool ptz_current_camera_ready() {
    const int channel = camera_current_channel_get();
    // Tested before enable is read, so the index stays within the real channels.
    if (channel < 0 || channel >= kCameraChannels) return false;
    return camera_state_get()->enable[channel] != 0 && camera_found_get(channel) != 0;
}
