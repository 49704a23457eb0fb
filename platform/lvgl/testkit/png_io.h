// PNG files of 32-bit ARGB pixels (the display's format), written as RGBA.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lvgl_testkit {

// `stride` is in pixels. Returns false (and writes nothing usable) on any error.
bool write_png(const std::string& path, const uint32_t* argb, int width, int height, int stride);
bool read_png(const std::string& path, std::vector<uint32_t>* argb, int* width, int* height);

// PNG pictures in the layouts a user's file may have, for the readers' tests: every pixel a grey or
// colour ramp of the layout. Grey1 makes a huge picture in a small file (8000 x 8000 in 8 MB of
// rows, which compress to almost nothing).
enum class PngLayout { Grey1, Palette8, Rgb16, InterlacedRgba };
bool write_png_layout(const std::string& path, int width, int height, PngLayout layout);

}  // namespace lvgl_testkit
