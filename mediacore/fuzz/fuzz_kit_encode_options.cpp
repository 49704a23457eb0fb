// Arbitrary words (separated by zero bytes) as kit_encode's command line: parsed options are
// always in range and name an output.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "mediacore/encoder/kit_encode_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    PatternEncodeOptions o;
    std::string reason;
    if (ParseKitEncodeOptions(args, &o, &reason)) {
        if (o.output.empty() || o.width < 64 || o.width > 8192 || o.height < 64 ||
            o.height > 8192 || o.fps < 1 || o.fps > 240 || o.gop < 1 || o.frames < 1)
            abort();
    } else if (reason.empty()) {
        abort();
    }
    return 0;
}
