// Stand-in for NDI reception until it is in place: it receives and finds nothing and says so.
#include "mediacore/inputs/ndi_rx_ctrl.h"
#include "mediacore/runtime/console.h"
#include "mediacore/runtime/logger.h"

void ndi_start(int index, const char* name) {
    console_print("ndi_start index:%d,[%s]\n", index, name ? name : "");
    if (name && name[0]) LOG_I("ndi_start: NDI reception not yet available, nothing received");
}

void ndi_stop(int index) {
    console_print("ndi_stop index:%d\n", index);
}

void ndi_find_source(NdiSourceRecord*, int* count, int) {
    if (count) *count = 0;
    LOG_I("ndi_find_source: NDI reception not yet available, no source found");
}

const NdiSourceRecord* ndi_source_at(int) {
    return nullptr;
}
