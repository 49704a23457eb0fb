// The live state of the Ethernet interface as the screens, cloud reports and camera control read
// it: link carrier, MAC address, IPv4 address, netmask and default gateway.
//
// Files are read below the device root (/sys/class/net, /proc/net/route); the address helpers ask
// the kernel with SIOCGIF* ioctls on a datagram socket. Any thread; no shared state.
#pragma once

#include <cstdint>

// True when "/sys/class/net/eth0/carrier" can be opened and its first byte is '1'.
bool net_eth0_link_up();

// Up to 18 bytes of "/sys/class/net/eth0/address", its line end cut off, copied to `destination`
// (at least 18 bytes). 1, or 0 when the file cannot be opened.
int net_mac_address_read(int ignored, char* destination);

// The interface's IPv4 address as dotted text (destination of at least 16 bytes; its first 8
// bytes are cleared first). 0, or -1 after "ioctl error".
int net_if_ip_get(const char* interface, char* destination);
// The netmask as dotted text into a buffer of 16. 0; -1 on a socket or ioctl error; 0 for a null
// argument.
int net_if_netmask_get(const char* interface, char* text);
// The netmask as four bytes. 0, or -1 on failure or a null argument.
int net_if_netmask_bytes_get(const char* interface, uint8_t bytes[4]);

// The default gateway of an interface from "/proc/net/route" as "%d.%d.%d.%d". 1 whether or not
// a route was found (the buffer is then left as it was), 0 when the file cannot be opened.
int net_gateway_get(const char* interface, char* text);
// The same gateway as the route table's raw 32-bit word (address bytes lowest first).
int net_gateway_addr_get(const char* interface, uint32_t* word);
