// Arbitrary bytes as an FLV recording cut short: the length kept is 0 or lies within the file,
// and a kept file is cut at a tag's end (walking it again keeps all of it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mediacore/outputs/flv/flv_tag_cut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto read_at = [&](uint64_t at, uint8_t* out, size_t n) {
        if (at > size || n > size - at) return false;
        std::memcpy(out, data + at, n);
        return true;
    };
    uint32_t largest = 0;
    const uint64_t kept = flv_whole_tags_end(size, read_at, &largest);
    if (kept > size) abort();
    if (kept > 0 && flv_whole_tags_end(kept, read_at) != kept) abort();
    return 0;
}
