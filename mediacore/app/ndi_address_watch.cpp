#include "mediacore/app/ndi_address_watch.h"

#include <pthread.h>

#include "common/time_util.h"
#include "mediacore/outputs/ndi/ndi_hx_tx_ctrl.h"
#include "mediacore/runtime/config_ctrl.h"
#include "mediacore/runtime/interface_address.h"

namespace {

std::string eth0_address() {
    std::string current;
    if (get_interface_ip("eth0", current) != 0) current.clear();
    return current;
}

}  // namespace

bool ndi_address_watch_pass(std::string& known, const std::string& current, bool ndi_switch) {
    if (current.empty() || current == known) return false;
    // The address is followed while the output is off too: switching it on starts the sender
    // under the current address, and a pass after that must not start it a second time.
    known = current;
    return ndi_switch;
}

void ndi_address_watch_thread() {
    pthread_setname_np(pthread_self(), "ndi-addr-watch");
    const cfg_common_t& common = config_ctrl::instance()->cfg_common;
    delay_ms(5000);
    std::string known = eth0_address();
    if (common.ndi_switch) ndi_push_start(known);
    for (;;) {
        delay_ms(5000);
        // A switched-on output whose sender found no thread is tried again at each pass.
        if (ndi_address_watch_pass(known, eth0_address(), common.ndi_switch) ||
            (common.ndi_switch && ndi_hx_start_error() != 0))
            ndi_push_start(known);
    }
}
