// USB camera commands (0xC0, 0xC1), NDI reception (F0 62) and the NDI source search (F0 69, whose
// list is answered later as F1 69).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mediacore/commands/command_controllers.h"

constexpr size_t kNdiNameMax = 1023;
constexpr size_t kNdiAddressMax = 31;
constexpr size_t kNdiListSize = 4096;

// C0 E1 and C1 02, answered with a header-only frame; other codes are not answered.
void uvc_cmd_process();
// F0 62 with its payload (length L, the sum byte already replaced by 0): the switch byte, the
// source's name and, after a 0 byte, its address when the control program tells two sources of
// one name apart (a name alone starts the first source of that name).
void ndi_rx_cmd_process(const uint8_t* payload, size_t length);
// F0 69 with its payload (switch byte 1): starts a search, whose list (F1 69) goes to the sender;
// while one runs, the sender is added to those its list goes to.
void ndi_search_cmd_process(const uint8_t* payload, size_t length);

// Starts a search thread without looking at the one-at-a-time flag (not used by the commands); its
// list goes to nobody.
void ndi_search_start();

// True while a search runs.
bool ndi_search_running();

// The list payload: status, count, "name;url;" per source, sum. Sources that would take it past
// `capacity` bytes are left out (and the count says so).
std::vector<uint8_t> ndi_list_payload(int status, const std::vector<NdiFoundSource>& sources,
                                      size_t capacity = kNdiListSize);
