#include "mediacore/app/ndi_address_watch.h"

#include "common/time_util.h"
#include "mediacore/outputs/ndi/ndi_hx_tx_ctrl.h"
#include "mediacore/runtime/config_ctrl.h"
#include "mediacore/runtime/interface_address.h"

bool ndi_address_watch_pass(std::string& known, const std::string& current, bool ndi_switch) {
    if (current.empty() || current == known || !ndi_switch) return false;
    known = current;
    return true;
}

void ndi_address_watch_thread() {
    const cfg_common_t& common = config_ctrl::instance()->cfg_common;
    delay_ms(5000);
    std::string known;
    if (common.ndi_switch) ndi_push_start(known);
    for (;;) {
        delay_ms(5000);
        std::string current;
        if (get_interface_ip("eth0", current) != 0) current.clear();
        if (ndi_address_watch_pass(known, current, common.ndi_switch)) ndi_push_start(known);
    }
}
