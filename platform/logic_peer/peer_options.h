// The logic peer program's command line.
#pragma once

#include <string>
#include <vector>

#include "platform/logic_peer/logic_peer.h"

namespace logic_peer {

// Reads [--rate N] [--follow-programme] [--input FILE [--input-size WxH]] [--capture C=FILE.wav]...
// [--never-release]
// [--write-two] [--write-ffff] [--register-log FILE|-] [--dump-slot 0x10|0x20=FILE]... (the words
// after the program name); false with the reason on anything else or on a value out of range
// (rate 0.1 to 10000 per second, input size 2x2 to 8192x8192, even).
bool parse_peer_options(const std::vector<std::string>& args, LogicPeerOptions* options,
                        std::string* reason);

}  // namespace logic_peer
