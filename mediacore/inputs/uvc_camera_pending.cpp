// Stand-in for the USB camera input until it is in place: it starts nothing and says so.
#include "mediacore/inputs/uvc_camera_ctrl.h"
#include "mediacore/runtime/logger.h"

uvc_camera_ctrl* uvc_camera_ctrl::instance() {
    static uvc_camera_ctrl* const object = new uvc_camera_ctrl();
    return object;
}

int uvc_camera_ctrl::start() {
    LOG_I("uvc_camera_ctrl::start: USB camera input not yet available, no thread started");
    return -1;
}
