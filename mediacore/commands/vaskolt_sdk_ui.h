// The engine's command channel (UDP port 10000 on the loopback) and the network helper that comes
// with it.
#pragma once

#include <string>

// Starts the command thread, which opens the command port.
void vaskolt_sdk_ui_init();

// The IPv4 address of a network interface as dotted text: 0, or -1 (text unchanged).
int get_interface_ip(const char* interface_name, std::string& address);
