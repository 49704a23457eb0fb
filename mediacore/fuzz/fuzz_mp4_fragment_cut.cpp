// Arbitrary bytes as a recording cut short: the length kept is 0 or lies within the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mediacore/outputs/record/mp4_fragment_cut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint64_t kept = mp4_whole_fragments_end(size, [&](uint64_t at, uint8_t* out, size_t n) {
        if (at > size || n > size - at) return false;
        std::memcpy(out, data + at, n);
        return true;
    });
    if (kept > size) abort();
    return 0;
}
