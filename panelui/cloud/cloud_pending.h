// What the rest of the program needs of the cloud commands until they are built: the JSON
// handlers of E0 and E1 frames. Calls are noted in the pending-call trace.
//
// A stand-in never reports work it does not do as done: the JSON handlers send no answer (as for a
// sub-code that has no handler).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The cloud and PC JSON handlers of E0 and E1 frames; until the cloud commands exist no code has a
// handler: nothing is answered (the device-info read still fetches the firmware versions).
void process_zel_json_write(const char* text, size_t length);
void zel_json_get_device_info(const char* text, size_t length);

