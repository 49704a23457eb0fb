// Stand-in for the NDI|HX output until that module is in place: it starts nothing and says so.
#include "mediacore/outputs/ndi/ndi_hx_tx_ctrl.h"
#include "mediacore/runtime/logger.h"

int ndi_push_start(std::string& address) {
    address.clear();
    LOG_I("ndi_push_start: NDI|HX output not yet available, nothing started");
    return -1;
}

void ndi_push_restart() {
    LOG_I("ndi_push_restart: NDI|HX output not yet available, nothing started");
}

void ndi_push_stop() {
    LOG_I("ndi_push_stop");
}

int ndi_tx_status() {
    return 0;
}
