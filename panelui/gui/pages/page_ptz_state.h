// The state the two PTZ screens share (page_ptz.cpp, page_ptz_setting.cpp).
#pragma once

#include "panelui/network/camera_target.h"

constexpr int kPtzSpeedMax = 17;
constexpr int kPtzLastCameraChannel = kCameraTargetLastPageCamera;  // cameras that get commands
constexpr int kPtzLastChannel =
    kCameraTargetLastPageChannel;  // channels the settings screen offers

struct PtzPageState {
    bool move_running = false;      // a pan-tilt or focus move pressed and not yet released
    bool settings_changed = false;  // any change on the settings screen (never cleared)
    int focused_field = 0;          // 0 none, 1-4 IP octets, 5-9 port digits
    int octets[4] = {};
    char digits[5] = {'0', '0', '0', '0', '0'};
};

PtzPageState& ptz_page_state();
// Both screens' buttons get the focus ring.
void ptz_focus_styles();
// The speed on the settings label and as the PTZ screen's speed picture.
void ptz_speed_show();
