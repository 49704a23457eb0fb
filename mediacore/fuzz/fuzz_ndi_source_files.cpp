// Files of an NDI source folder (platform/ndi stand-in): the stream cutter and the WAV reader on
// arbitrary bytes; every access unit must be a non-empty piece of the input, in order.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ndi/ndi_sim_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    for (bool hevc : {false, true}) {
        size_t total = 0;
        for (const auto& unit : ndi_sim::detail::split_access_units(bytes, hevc)) {
            if (unit.empty() || unit.size() > size) __builtin_trap();
            total += unit.size();
        }
        if (total > size) __builtin_trap();
    }
    std::vector<int16_t> samples;
    int channels = 0;
    if (ndi_sim::detail::read_wav(bytes, &samples, &channels)) {
        if (channels < 1 || channels > 2 || samples.size() * 2 > size) __builtin_trap();
        if (samples.size() % static_cast<size_t>(channels) != 0) __builtin_trap();
    }
    return 0;
}
