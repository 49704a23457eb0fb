// A QP table's block bytes as regions of interest: the first two bytes give the picture size in
// blocks, the rest are the table (relative, then absolute).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/vcu/qp_regions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    constexpr int kBlock = 16;
    const int width = (data[0] % 64 + 1) * kBlock - data[0] / 64;  // not always whole blocks
    const int height = (data[1] % 64 + 1) * kBlock;
    const int count = static_cast<int>(size - 2);
    for (bool absolute : {false, true}) {
        const std::vector<int> deltas = vcu::qp_table_deltas(data + 2, count, absolute);
        for (const vcu::QpRegion& r : vcu::qp_table_regions(deltas, width, height, kBlock))
            if (r.delta == 0 || r.left < 0 || r.top < 0 || r.right > width || r.bottom > height ||
                r.left >= r.right || r.top >= r.bottom)
                abort();
    }
    return 0;
}
