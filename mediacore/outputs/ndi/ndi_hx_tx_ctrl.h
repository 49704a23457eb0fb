// The NDI|HX output.
#pragma once

#include <string>

// (Re)starts the NDI|HX sender under a name made from eth0's address and stores the address it
// used into `address` (empty when eth0 has none); 0.
int ndi_push_start(std::string& address);
// Stops the sender when it runs and starts it again with the common settings' picture.
void ndi_push_restart();
// Stops the sender when it runs.
void ndi_push_stop();
// 1 while the sender runs, else 0.
int ndi_tx_status();
