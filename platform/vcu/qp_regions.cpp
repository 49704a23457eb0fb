/*
 * Turns a table of block bytes into signed QP deltas, then merges equal neighbours of each row
 * into pixel rectangles, leaving out zero deltas.
 */
#include "platform/vcu/qp_regions.h"

#include <algorithm>
#include <cmath>

namespace vcu {
namespace {

constexpr uint8_t kDeltaBits = 0x3F;
constexpr int kDeltaSignBit = 0x20;

int six_bit_delta(uint8_t byte) {
    const int v = byte & kDeltaBits;
    // Sign extension from 6 bits: 0x1F is 31, 0x20 is -32 and 0x3F is -1.
    return v & kDeltaSignBit ? v - 64 : v;
}

}  // namespace

std::vector<int> qp_table_deltas(const uint8_t* blocks, int count, bool absolute) {
    std::vector<int> deltas(count > 0 ? static_cast<size_t>(count) : 0);
    if (deltas.empty()) return deltas;
    if (!absolute) {
        for (int i = 0; i < count; ++i)
            deltas[i] = six_bit_delta(blocks[i]);
        return deltas;
    }
    long long sum = 0;
    for (int i = 0; i < count; ++i)
        sum += blocks[i] & kDeltaBits;
    // QPs 30, 30 and 40 have the rounded mean 33 and give -3, -3 and 7. A uniform table gives only
    // zeros, hence no regions.
    const int mean = static_cast<int>(std::lround(static_cast<double>(sum) / count));
    for (int i = 0; i < count; ++i)
        deltas[i] = (blocks[i] & kDeltaBits) - mean;
    return deltas;
}

std::vector<QpRegion> qp_table_regions(const std::vector<int>& deltas, int width, int height,
                                       int block) {
    std::vector<QpRegion> regions;
    if (block <= 0 || width <= 0 || height <= 0) return regions;
    const int columns = (width + block - 1) / block;
    const int rows = (height + block - 1) / block;
    // A table too short for the picture gives no regions, rather than a read past its end.
    if (deltas.size() < static_cast<size_t>(columns) * rows) return regions;
    for (int r = 0; r < rows; ++r) {
        const int* row = deltas.data() + static_cast<size_t>(r) * columns;
        for (int c = 0; c < columns;) {
            int end = c + 1;
            while (end < columns && row[end] == row[c])
                ++end;
            // With 32-pixel blocks and a width of 100, a row 0, 5, 5, 5 becomes one run from 32 to
            // 100, cut from 128.
            if (row[c] != 0)
                regions.push_back({c * block, r * block, std::min(end * block, width),
                                   std::min((r + 1) * block, height), row[c]});
            c = end;
        }
    }
    return regions;
}

}  // namespace vcu
