#include "panelui/panel/camera_select.h"

#include <mutex>

#include "panelui/gui/pages/pages.h"
#include "panelui/network/camera_channels.h"

namespace {
constexpr int kCameraInputs = 4;
}  // namespace

void ptz_camera_select(int channel) {
    if (channel < 0 || channel > kCameraAllChannels) return;
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    camera_state_get()->current_channel = static_cast<uint8_t>(channel);
    camera_channel_set(channel);
}

void ptz_camera_select_by_input(int input) {
    if (input < 0 || input >= kCameraInputs) return;
    ptz_camera_select(input);
    if (page_pvw_window_sel_get() != 0) page_pvw_window_sel_set(input, 1);
}

bool ptz_current_camera_ready() {
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    const int channel = camera_state_get()->current_channel;
    if (channel < 0 || channel >= kCameraChannels) return false;
    return camera_state_get()->enable[channel] != 0 && camera_found_get(channel) != 0;
}
