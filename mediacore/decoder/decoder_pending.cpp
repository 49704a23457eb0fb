// Stand-ins for the decode channels and USB camera inputs until they are in place: they start
// nothing and say so.
#include "mediacore/decoder/decoder_ctrl.h"
#include "mediacore/inputs/uvc_camera_ctrl.h"
#include "mediacore/runtime/logger.h"

DecoderCtrl* DecoderCtrl::instance() {
    static DecoderCtrl* const object = new DecoderCtrl();
    return object;
}

int DecoderCtrl::StartQueues() {
    LOG_I("DecoderCtrl::StartQueues: decoder not yet available");
    return -1;
}

uvc_camera_ctrl* uvc_camera_ctrl::instance() {
    static uvc_camera_ctrl* const object = new uvc_camera_ctrl();
    return object;
}

void DecoderCtrl::DecodeStop(int index) {
    // No decode channel can run yet, so there is nothing to stop.
    LOG_I("DecodeStop index:%d start", index);
    LOG_I("DecodeStop index:%d end", index);
}

int uvc_camera_ctrl::start() {
    LOG_I("uvc_camera_ctrl::start: USB camera input not yet available, no thread started");
    return -1;
}
