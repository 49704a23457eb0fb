// The interface settings as the system's own tools report them: the parsers of "ifconfig",
// "ip route show", the name-server file and the DHCP client's configuration, the system version
// from /etc/issue, the first local address, and the older DHCP/static switch.
//
// Nothing in the program calls these today; they are kept for the settings screens and reports
// that may want the system's view rather than the kernel's. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct NetInfo {
    char name[16];
    uint8_t mac[6];
    uint8_t address[4];
    uint8_t netmask[4];
    uint8_t gateway[4];
    uint8_t name_server[4];
    int dhcp;  // 1 unless the DHCP client's file names the interface (a static set-up)
};

// Each parser fills what it finds in `text` and leaves the rest of `info` as it was.
void net_info_parse_ifconfig(const char* text, NetInfo* info);
void net_info_parse_route(const char* text, NetInfo* info);
void net_info_parse_resolv(const char* text, NetInfo* info);
void net_info_parse_dhcpcd(const char* text, const char* interface, NetInfo* info);

// Runs the tools for `interface` (through the command runner; off the device their output is
// empty) and reads the two files below the device root; with DHCP the client's file is copied to
// "/etc/dhcpcd.conf.dhcp". The result stays for net_info_get.
void net_info_read(const char* interface);
const NetInfo* net_info_get();

// The system version from "/etc/issue" ("v%d.%d"): major * 256 + minor, or 0.
int net_system_version();

// The IPv4 address (network order) of the first interface that has one; 0 when none. Prints the
// addresses of usb0 and wlan0 ("none" when absent), then every interface listed.
uint32_t GetLocalIp();

// One listed interface and its address (network order).
struct LocalAddress {
    char name[17];
    uint32_t address;
};
// The print of GetLocalIp for a given list into *text; answers the first non-zero address.
uint32_t local_address_report(const LocalAddress* list, size_t count, std::string* text);

// The older switch: acts only when the mode changes ("udhcpc -i eth0 " for DHCP, otherwise the
// static commands without the final "ifconfig eth0 up"). 1 when it acted.
int net_dhcp_switch(int dhcp, const uint8_t* address, const uint8_t* gateway,
                    const uint8_t* netmask, const uint8_t* name_server);
