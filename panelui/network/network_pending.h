// Network set-up in its least form until the network code is built: the call is noted in the
// pending-call trace and nothing is changed.
#pragma once

#include <cstdint>

void net_apply_settings(uint8_t dhcp, const uint8_t* address, const uint8_t* gateway,
                        const uint8_t* netmask, const uint8_t* name_server);
