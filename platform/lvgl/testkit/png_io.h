// PNG files of 32-bit ARGB pixels (the display's format), written as RGBA.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lvgl_testkit {

// `stride` is in pixels. Returns false (and writes nothing usable) on any error.
bool write_png(const std::string& path, const uint32_t* argb, int width, int height, int stride);
bool read_png(const std::string& path, std::vector<uint32_t>* argb, int* width, int* height);

}  // namespace lvgl_testkit
