// Picture size and frame rate from an H.264 or H.265 sequence parameter set. Reads outside
// bytes: every count is bounded by the standards' limits and every read stops at the end of the
// unit. Pure function.
#pragma once

#include <cstddef>
#include <cstdint>

enum SpsCodec : int { kSpsH264 = 0, kSpsH265 = 1 };

// `nal` is one NAL unit, header first, no start code. True when it is a well-formed sequence
// parameter set of that codec; the frame rate is 0 when the VUI carries no timing.
// H.264 sizes are whole macroblocks (no cropping: 1080 lines read 1088); H.265 sizes have the
// conformance window taken off.
bool sps_read_geometry(int codec, const uint8_t* nal, size_t length, int* width, int* height,
                       int* frame_rate);
