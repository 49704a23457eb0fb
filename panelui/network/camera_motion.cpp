/*
 * Remembers, per camera channel, which motions were sent a move and not yet a stop, and turns
 * moves and stops into jobs for that channel. A start marks its motion and keeps the move's code
 * and ticket, so a held key's repeat is recognised and answered without a new job. A stop clears
 * the marks and queues the stop, and both halts walk the marks and go through that same stop. The
 * table has no lock, so its callers must share one thread.
 */
#include "panelui/network/camera_motion.h"

#include "panelui/network/camera_control.h"

namespace {

struct Running {
    uint8_t motions = 0;
    uint8_t by_page = 0;
    uint16_t code[3] = {};    // the move of each motion that runs (pan-tilt, zoom, focus)
    uint32_t ticket[3] = {};  // and the ticket it was queued with (0 refused)
};
Running g_running[kCameraChannels];

bool motion_channel_ok(int channel) {
    return channel >= 0 && channel < kCameraChannels;
}

int slot_of(CameraMotion motion) {
    return motion == kCameraPanTilt ? 0 : motion == kCameraZoom ? 1 : 2;
}

uint8_t stop_of(CameraMotion motion) {
    switch (motion) {
        case kCameraPanTilt:
            return camera_pan_tilt_stop();
        case kCameraZoom:
            return camera_zoom_stop();
        case kCameraFocus:
            return camera_focus_stop();
        default:
            return 0;
    }
}

}  // namespace

bool camera_motion_repeats(int channel, CameraMotion motion, uint16_t code) {
    if (!motion_channel_ok(channel)) return false;
    const Running& r = g_running[channel];
    const int slot = slot_of(motion);
    // A stop leaves the code and ticket behind, so the motion bit must be tested too: the same
    // move after a stop counts as new. A ticket of 0 means the move was refused, so its next
    // repeat tries the queue again.
    return (r.motions & motion) && r.code[slot] == code && r.ticket[slot] != 0;
}

uint32_t camera_motion_start(int channel, CameraMotion motion, bool by_page, uint16_t code,
                             CameraJobRun move) {
    if (!motion_channel_ok(channel)) return 0;
    Running& r = g_running[channel];
    const int slot = slot_of(motion);
    // The camera does what it was told until its stop: telling it again is nothing new.
    const uint32_t ticket = camera_motion_repeats(channel, motion, code)
                                ? r.ticket[slot]
                                : camera_job_post(channel, std::move(move));
    // A refused move may still have reached nothing; marking it costs at most one spare stop.
    r.motions |= motion;
    r.code[slot] = code;
    r.ticket[slot] = ticket;
    // The latest asker owns the motion even when nothing was queued: a remote repeat of the page's
    // move takes it out of reach of camera_motion_halt_page.
    if (by_page)
        r.by_page |= motion;
    else
        r.by_page &= static_cast<uint8_t>(~motion);
    return ticket;
}

uint32_t camera_motion_stop(int channel, CameraMotion motion) {
    if (!motion_channel_ok(channel)) return 0;
    g_running[channel].motions &= static_cast<uint8_t>(~motion);
    g_running[channel].by_page &= static_cast<uint8_t>(~motion);
    // The job runs later on the camera thread, so it carries its own copy of the motion. It is
    // posted even when no move was marked.
    return camera_job_post(channel, [motion] { return stop_of(motion); });
}

uint8_t camera_motion_running(int channel) {
    return motion_channel_ok(channel) ? g_running[channel].motions : 0;
}

uint8_t camera_motion_running_by_page(int channel) {
    return motion_channel_ok(channel) ? g_running[channel].by_page : 0;
}

void camera_motion_halt(int channel) {
    for (CameraMotion m : {kCameraPanTilt, kCameraZoom, kCameraFocus})
        if (camera_motion_running(channel) & m) camera_motion_stop(channel, m);
}

void camera_motion_halt_page() {
    for (int ch = 0; ch < kCameraChannels; ++ch)
        for (CameraMotion m : {kCameraPanTilt, kCameraZoom, kCameraFocus})
            if (camera_motion_running_by_page(ch) & m) camera_motion_stop(ch, m);
}

void camera_motion_reset() {
    for (Running& r : g_running)
        r = Running{};
}
