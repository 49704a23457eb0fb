// Stand-ins for the stream outputs and recording until that module is in place: they start
// nothing and say so.
#include "mediacore/core/logger.h"
#include "mediacore/record_media_ctrl/record_media_ctrl.h"
#include "mediacore/vaskolt_live_sdk_media/rtmp_pusher_ctrl.h"
#include "mediacore/vaskolt_sdk_ndi/ndi5_encode/ndi_hx_tx_ctrl.h"

int rtmp_pusher_ctrl_init() {
    LOG_I("rtmp_pusher_ctrl_init: RTMP push not yet available, no push thread started");
    return -1;
}

void rtmp_pusher_set_enable(uint8_t flag) {
    LOG_I("rtmp_pusher_set_enable(%d): RTMP push not yet available", flag);
}

record_media_ctrl* record_media_ctrl::instance() {
    static record_media_ctrl* const object = new record_media_ctrl();
    return object;
}

int record_media_ctrl::init_from_config() {
    LOG_I("record_media_ctrl::init_from_config: recording not yet available");
    return -1;
}

int ndi_push_start(std::string& address) {
    address.clear();
    LOG_I("ndi_push_start: NDI|HX output not yet available, nothing started");
    return -1;
}
