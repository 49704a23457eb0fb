// Stand-ins for the decode channels until they are in place: they start
// nothing and say so.
#include "mediacore/decoder/decoder_ctrl.h"
#include "mediacore/runtime/logger.h"

DecoderCtrl* DecoderCtrl::instance() {
    static DecoderCtrl* const object = new DecoderCtrl();
    return object;
}

int DecoderCtrl::StartQueues() {
    LOG_I("DecoderCtrl::StartQueues: decoder not yet available");
    return -1;
}

void DecoderCtrl::DecodeStop(int index) {
    // No decode channel can run yet, so there is nothing to stop.
    LOG_I("DecodeStop index:%d start", index);
    LOG_I("DecodeStop index:%d end", index);
}
