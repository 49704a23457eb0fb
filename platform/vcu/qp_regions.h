// Per-block QP tables as regions of interest: the software codecs take QP offsets for rectangles
// (FFmpeg's region-of-interest side data), not a byte per block, so each row of blocks becomes
// runs of equal QP delta.
#pragma once

#include <cstdint>
#include <vector>

namespace vcu {

// Where the block bytes start in a QP-table buffer's first chunk.
constexpr int kQpTableFirstBlockByte = 64;

struct QpRegion {
    int left, top, right, bottom;  // pixels; right and bottom exclusive, cut to the picture
    int delta;                     // QP delta, never 0
};

// The QP delta of each block byte. Relative tables hold a 6-bit two's-complement delta in bits 0
// to 5 (bit 6 asks for intra coding, which the software codecs cannot force per block, and is
// not read); absolute tables hold a QP, taken against the table's mean QP.
std::vector<int> qp_table_deltas(const uint8_t* blocks, int count, bool absolute);

// Runs of equal non-zero delta, row by row, for a picture of `width` x `height` cut into blocks
// of `block` pixels (`deltas` holds ceil(width / block) x ceil(height / block) values).
std::vector<QpRegion> qp_table_regions(const std::vector<int>& deltas, int width, int height,
                                       int block);

}  // namespace vcu
