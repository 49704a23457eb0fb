// Keeps the NDI output's source name in line with eth0's address.
#pragma once

#include <string>

// Thread body; runs for ever.
void ndi_address_watch_thread();

// One pass: known := current whenever eth0 has an address; true when that address changed while
// the output is on, so that it must be started again under the new name.
bool ndi_address_watch_pass(std::string& known, const std::string& current, bool ndi_switch);
