// Colour conversions into YUV 4:2:0: 24-bit BGR pictures (BT.601 limited range, integer) and
// 24-bit BMP images (full range, floating point). Pure functions over caller buffers: the
// destination holds width x height x 3 / 2 bytes; width and height are even.
#pragma once

#include <cstdint>

void bgr24_to_i420(uint8_t* dst, const uint8_t* bgr, int width, int height);
// order 0: U, V pairs; 1: V, U pairs.
void bgr24_to_nv12(uint8_t* dst, const uint8_t* bgr, int width, int height, int order);
// A bottom-up 24-bit BMP with a 54-byte header and unpadded rows; the image is turned top-down
// and into RGB in place.
void bmp_to_i420(uint8_t* dst, uint8_t* bmp, int width, int height);
