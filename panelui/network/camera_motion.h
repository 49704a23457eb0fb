// Which cameras were sent a move that no stop has followed yet, so that a stop always reaches a
// camera that was sent a move: from its own release (page, key, remote or cloud), and when the
// camera stops being the one that release would reach (disabled, its address or port changed, the
// page's camera switched, the PTZ page left). Main thread.
//
// Moves and stops are queued on the camera thread (camera_jobs.h) in the order asked; a stop goes
// to where the camera was when it was asked for, so a camera given a new address still hears it.
#pragma once

#include <cstdint>
#include <functional>

#include "panelui/network/camera_jobs.h"

enum CameraMotion : uint8_t {
    kCameraPanTilt = 1,
    kCameraZoom = 2,
    kCameraFocus = 4,
    kCameraAllMotions = kCameraPanTilt | kCameraZoom | kCameraFocus,
};

// Which move of a motion runs: its way (a direction, tele or wide, far or near: any number the
// caller gives each) and its speed. A held key asks for the same move again and again.
constexpr uint16_t camera_move_code(int way, int speed) {
    return static_cast<uint16_t>(((way & 0xFF) << 8) | (speed & 0xFF));
}

// Queues a move of `motion` on camera `channel` (0-7); `by_page` when the PTZ page (its screen or
// the panel's keys) asked, not a remote or cloud command naming the camera. The same move (`code`)
// still running there is not sent again (a held key's repeat, a PC's repeat status): nothing is
// queued and its ticket is answered, unless it was refused then. Another move of the motion is
// queued as it is (the caller stops the running one first where it must). The ticket (0 refused).
uint32_t camera_motion_start(int channel, CameraMotion motion, bool by_page, uint16_t code,
                             CameraJobRun move);
// Whether the move `code` of `motion` runs on `channel` and was queued: a start of it sends
// nothing.
bool camera_motion_repeats(int channel, CameraMotion motion, uint16_t code);
// Queues the stop of `motion` on camera `channel` (its pan-tilt, zoom or focus stop); the motion
// ends. The ticket (0 refused).
uint32_t camera_motion_stop(int channel, CameraMotion motion);
// The motions still running on `channel` (all, or those the page started).
uint8_t camera_motion_running(int channel);
uint8_t camera_motion_running_by_page(int channel);
// The stop of every motion still running on `channel`, queued to where the camera is now.
void camera_motion_halt(int channel);
// The same for every motion the page started, on every camera.
void camera_motion_halt_page();

// Tests: every motion forgotten, nothing sent.
void camera_motion_reset();
