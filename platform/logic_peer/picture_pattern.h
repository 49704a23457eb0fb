// The moving test picture of the simulated logic, with a sequence number that survives encoding.
//
// The number (24 bits) is drawn as two rows of twelve 16x16 blocks at the top-left corner, dark
// for 0 and bright for 1, most significant bit first; the rest of the picture is a diagonal
// gradient and a bar that move with the number, so consecutive pictures differ. Pictures must be
// at least 192x32.
#pragma once

#include <cstdint>

namespace logic_peer {

constexpr int kSequenceBits = 24;
constexpr int kSequenceBlock = 16;
constexpr int kPatternMinWidth = 12 * kSequenceBlock;
constexpr int kPatternMinHeight = 2 * kSequenceBlock;

// Draws picture `sequence` into 8-bit NV12 planes.
void draw_pattern_nv12(uint8_t* y, int pitch_y, uint8_t* uv, int pitch_uv, int width, int height,
                       uint32_t sequence);

// Reads the number back from a luma plane (decoded or raw); -1 when the picture is too small.
int64_t read_sequence_number(const uint8_t* y, int pitch_y, int width, int height);

}  // namespace logic_peer
