// Which camera a PTZ action goes to, and whether it may be sent: the one decision that the PTZ
// page, the panel's PTZ keys, and the remote's and the cloud's PTZ commands share, so that an
// action never lands on another camera than the one it is for, nor on a disabled one.
//
// The page acts on the record's current channel (the camera its screens show); a remote or cloud
// command acts on the camera it names. Which channel is active at the moment (the channel the
// VISCA layer sends on) plays no part: a settings write, a preset recall or the protocol check
// may have left any camera there, so every action sends inside a CameraChannelScope
// (camera_channels.h) of its target. Main thread (the record's reads are single bytes).
#pragma once

#include <string>

// The action names no camera: it is for the camera the PTZ page shows.
constexpr int kCameraTargetPage = -1;
// The cameras the page sends commands to (channel 4, offered on its settings screen, has no
// address fields there); a command that names a camera may drive any camera channel 0-7.
constexpr int kCameraTargetLastPageCamera = 3;
constexpr int kCameraTargetLastPageChannel = 4;

struct CameraTarget {
    int channel = 0;       // the camera the action is for
    bool enabled = false;  // its enable flag is set: the action takes effect (page state, buttons)
    bool sends = false;    // and its commands go out to that camera
};

// `named`: the camera a command names (0-8), or kCameraTargetPage.
CameraTarget camera_target(int named);
// Why an action for the target sends nothing ("camera 2 is not enabled"); empty when it sends.
std::string camera_target_refusal(const CameraTarget& target);
// The camera as the remote and the cloud number it, their "cameraIndex" (0-8): "camera 0" for the
// first, "camera 8 (every camera)" for the index that stands for all of them.
std::string camera_remote_name(int channel);
