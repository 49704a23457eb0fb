// Stand-in for the encode channel controller until it is in place: starts nothing, says so, and
// reports every start as failed so that no caller counts on pictures.
#include "mediacore/encoder/encoder_ctrl.h"
#include "mediacore/runtime/logger.h"

EncoderCtrl* EncoderCtrl::instance() {
    static EncoderCtrl* const object = new EncoderCtrl();
    return object;
}

int EncoderCtrl::StartMainChannel() {
    LOG_I("EncoderCtrl::StartMainChannel: encoder not yet available, channel 0 not started");
    return -1;
}

int EncoderCtrl::RestartMainChannel() {
    LOG_I("EncoderCtrl::RestartMainChannel: encoder not yet available, channel 0 not started");
    return -1;
}

bool EncoderCtrl::MainChannelRunning() {
    return false;
}

int EncoderCtrl::RestartLayers() {
    StopEncode();
    LOG_I("EncoderCtrl::RestartLayers: encoder not yet available, input channels not started");
    return -1;
}

void EncoderCtrl::StopEncode() {
    // No input channel can run yet, so there is nothing to join.
    LOG_I("StopEncode start");
    LOG_I("StopEncode over");
}
