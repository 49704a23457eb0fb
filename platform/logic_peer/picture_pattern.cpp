/*
 * Draws a numbered moving picture into NV12 planes and reads the number back from luma alone. Both
 * directions share the block layout and the two grey levels, so a change to either must suit both.
 */
#include "platform/logic_peer/picture_pattern.h"

#include <cstring>

namespace logic_peer {
namespace {

// Far apart and equally far from their midpoint 128, so each level can drift by almost 96 before a
// bit flips.
constexpr uint8_t kDark = 32;
constexpr uint8_t kBright = 224;

}  // namespace

void draw_pattern_nv12(uint8_t* y, int pitch_y, uint8_t* uv, int pitch_uv, int width, int height,
                       uint32_t sequence) {
    const int shift = static_cast<int>(sequence * 4);
    // The bar moves 8 pixels per picture and wraps at the width, which must not be 0; at 1920 it
    // returns after 240 pictures.
    const int bar = static_cast<int>((sequence * 8) % static_cast<uint32_t>(width));
    for (int row = 0; row < height; ++row) {
        uint8_t* line = y + static_cast<size_t>(row) * pitch_y;
        for (int x = 0; x < width; ++x)
            line[x] = static_cast<uint8_t>(48 + ((x + row + shift) & 127));
        for (int x = bar; x < width && x < bar + 16; ++x)
            line[x] = 235;
    }
    for (int row = 0; row < (height + 1) / 2; ++row) {
        uint8_t* line = uv + static_cast<size_t>(row) * pitch_uv;
        for (int x = 0; x < (width + 1) / 2; ++x) {
            // Chroma stays near neutral, from 112 to 143.
            line[2 * x] = static_cast<uint8_t>(128 + ((x + shift) & 31) - 16);
            line[2 * x + 1] = static_cast<uint8_t>(128 + ((row + shift) & 31) - 16);
        }
    }
    // A smaller picture keeps the moving pattern but carries no number.
    if (width < kPatternMinWidth || height < kPatternMinHeight) return;
    for (int bit = 0; bit < kSequenceBits; ++bit) {
        // Only the low 24 bits are drawn, so picture 16777216 reads back as 0.
        const bool one = (sequence >> (kSequenceBits - 1 - bit)) & 1;
        // Bit 13 lands in the second row, at x 16 and y 16.
        const int bx = (bit % 12) * kSequenceBlock, by = (bit / 12) * kSequenceBlock;
        for (int row = by; row < by + kSequenceBlock; ++row)
            std::memset(y + static_cast<size_t>(row) * pitch_y + bx, one ? kBright : kDark,
                        kSequenceBlock);
        // Neutral chroma under the number keeps the blocks clean after encoding.
        for (int row = by / 2; row < (by + kSequenceBlock) / 2; ++row)
            std::memset(uv + static_cast<size_t>(row) * pitch_uv + bx, 128, kSequenceBlock);
    }
}

int64_t read_sequence_number(const uint8_t* y, int pitch_y, int width, int height) {
    if (width < kPatternMinWidth || height < kPatternMinHeight) return -1;
    int64_t value = 0;
    for (int bit = 0; bit < kSequenceBits; ++bit) {
        const int bx = (bit % 12) * kSequenceBlock, by = (bit / 12) * kSequenceBlock;
        // The middle 8x8 of the block: edges blur under compression.
        int sum = 0;
        for (int row = by + 4; row < by + 12; ++row)
            for (int x = bx + 4; x < bx + 12; ++x)
                sum += y[static_cast<size_t>(row) * pitch_y + x];
        // The mean of the 64 samples must be above 128 to count as 1. Bits are shifted in from the
        // left block on, matching the drawing order.
        value = value << 1 | (sum / 64 > (kDark + kBright) / 2 ? 1 : 0);
    }
    return value;
}

}  // namespace logic_peer
