// Splitting a camera's media file into the units a camera delivers one per buffer: H.264 access
// units (Annex B) and JPEG pictures. Plain functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using MediaUnit = std::vector<uint8_t>;

// Access units: a new unit begins at an access unit delimiter, SPS or PPS that follows a coded
// slice, or at a slice whose first_mb_in_slice is 0 after a coded slice. Every unit keeps its
// start codes.
std::vector<MediaUnit> split_h264_access_units(const uint8_t* data, size_t size);
// Pictures from FF D8 to the next FF D9 (inclusive).
std::vector<MediaUnit> split_jpeg_pictures(const uint8_t* data, size_t size);
