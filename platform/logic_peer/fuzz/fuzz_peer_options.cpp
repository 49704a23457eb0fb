// Arbitrary words (separated by zero bytes) as the logic peer's command line: parsed options are
// always in range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/logic_peer/peer_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    logic_peer::LogicPeerOptions o;
    std::string reason;
    if (logic_peer::parse_peer_options(args, &o, &reason)) {
        if (!std::isfinite(o.rate) || o.rate < 0.1 || o.rate > 10000) abort();
        if (o.input_width < 0 || o.input_width > 8192 || o.input_height > 8192) abort();
    } else if (reason.empty()) {
        abort();
    }
    return 0;
}
