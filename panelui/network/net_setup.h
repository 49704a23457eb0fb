// Ethernet set-up of eth0 from the network preferences: DHCP, or a static address with netmask,
// default gateway and name server.
//
// Commands go through the command runner (platform/command_runner.h): on the device they run
// through the shell, off the device they are recorded in <root>/tmp/host-commands.log and not run.
// They are built from numbers only, so no outside text reaches the shell. Main thread.
#pragma once

#include <cstdint>

// Applies a configuration. The four addresses point to four bytes each (dotted-decimal order)
// and may be null; an all-zero gateway or name server counts as absent. DHCP starts the client in
// the background; static stops a running client first, brings the interface down, sets address
// and netmask, replaces the default route, writes the name server and brings the interface up.
// Each command's status is checked and a failure logged; answers the number of failed commands.
int set_eth_dhcp_v2(uint8_t dhcp, const uint8_t* address, const uint8_t* gateway,
                    const uint8_t* netmask, const uint8_t* name_server);

// The preferences' network fields handed to set_eth_dhcp_v2 (start-up, factory reset).
void net_apply_settings(uint8_t dhcp, const uint8_t* address, const uint8_t* gateway,
                        const uint8_t* netmask, const uint8_t* name_server);
