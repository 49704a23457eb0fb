// Picture conversions of the codec kit stand-in: between the 8-bit 4:2:0 raster formats and from
// the encoder's tiled format "T608" (64x4 tiles, semi-planar) to raster, as the sample
// application needs for reconstructed pictures.
#pragma once

#include "platform/vcu/kit_buffer.h"
#include "platform/vcu/kit_types.h"

// Converts `src` into `dst` (same dimensions; `dst` takes the source's dimension).
using AL_FConvertPicture = void (*)(const AL_TBuffer* src, AL_TBuffer* dst);

// Null when the kit has no conversion for the pair.
AL_FConvertPicture AL_GetConvertFunction(TFourCC from, TFourCC to);

// Byte offset of sample (x, y) of a plane stored in 64x4 tiles with `pitch` bytes per tile row.
inline size_t AL_TileOffset(int x, int y, int pitch) {
    return static_cast<size_t>(y / 4) * pitch + static_cast<size_t>(x / 64) * 256 + (y % 4) * 64 +
           x % 64;
}
