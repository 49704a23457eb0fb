/*
 * Hands only the DHCP flag to the pending-call trace; the four addresses are ignored.
 */
#include "panelui/network/network_pending.h"

#include "panelui/runtime/pending_calls.h"

void net_apply_settings(uint8_t dhcp, const uint8_t* /*address*/, const uint8_t* /*gateway*/,
                        const uint8_t* /*netmask*/, const uint8_t* /*name_server*/) {
    pending_note("net_apply_settings %d", dhcp);
}
