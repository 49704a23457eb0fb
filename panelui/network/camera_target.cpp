/*
 * Works out from the camera record which camera a PTZ action is for and whether its commands may
 * go out, and words a refusal from that same result, which is a snapshot that a later change of
 * the record does not update.
 */
#include "panelui/network/camera_target.h"

#include "panelui/network/camera_channels.h"

CameraTarget camera_target(int named) {
    const CameraControl* record = camera_state_get();
    CameraTarget t;
    if (named == kCameraTargetPage) {
        t.channel = record->current_channel;
        // The range test comes first so that no flag above channel 4 is read; channel 4 itself can
        // be enabled and still send nothing.
        t.enabled = t.channel <= kCameraTargetLastPageChannel && record->enable[t.channel] != 0;
        t.sends = t.enabled && t.channel <= kCameraTargetLastPageCamera;
        return t;
    }
    t.channel = named;
    // Channel 8 stands for "every enabled camera", which no move, zoom or focus supports.
    t.enabled = named >= 0 && named < kCameraChannels && record->enable[named] != 0;
    t.sends = t.enabled;
    return t;
}

std::string camera_target_refusal(const CameraTarget& t) {
    if (t.sends) return "";
    const std::string camera = camera_remote_name(t.channel);
    // Range goes before the flag: a named channel 8 is also not enabled, but enabling it is not
    // the remedy.
    if (t.channel < 0 || t.channel >= kCameraChannels) return camera + " takes no PTZ commands";
    if (!t.enabled) return camera + " is not enabled";
    return camera + " takes no PTZ commands";
}

std::string camera_remote_name(int channel) {
    return "camera " + std::to_string(channel) +
           (channel == kCameraChannels ? " (every camera)" : "");
}
