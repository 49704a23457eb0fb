// Paste and crop of NV12 pictures (a Y plane of width x height bytes, then interleaved chroma of
// the same width and half the height). Pure functions over caller buffers.
#pragma once

#include <cstdint>

struct Nv12Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Copies a packed picture of the rectangle's size into the frame at (x, y), cut at the frame's
// edges. -1 for a missing pointer or a rectangle that starts outside the frame, else 1.
int nv12_paste(uint8_t* frame, const uint8_t* picture, int frame_width, int frame_height,
               const Nv12Rect& rect);
// Copies the part of the frame from (x, y) (made even) into a packed picture of the destination
// size, cut at the frame's edges. 0 when fewer than two rows or columns are left, else 1.
int nv12_crop(const uint8_t* frame, int frame_width, int frame_height, uint8_t* picture, int x,
              int y, int width, int height);
