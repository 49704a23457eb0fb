// Keeps the NDI output's source name in line with eth0's address.
#pragma once

#include <string>

// Thread body; runs for ever.
void ndi_address_watch_thread();

// One pass: true (and known := current) when the output must be started again under `current`.
bool ndi_address_watch_pass(std::string& known, const std::string& current, bool ndi_switch);
