// The IPv4 address of a network interface, for the NDI source name and the address watcher.
#pragma once

#include <string>

// The address of an interface as dotted text: 0, or -1 (text unchanged) when it has none.
int get_interface_ip(const char* interface_name, std::string& address);
