// Reads the REC and ON AIR running times off a picture of the home screen (a gui_drive snap): the
// home screen is built here headless, its time labels are drawn with each digit in turn, and at
// each place the digit whose drawing is closest to the picture is taken. A time whose whole drawing
// then differs from the picture (another screen, a menu over the labels) reads as "?".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScreenTimes {
    std::string rec = "?";     // "000:01:02"
    std::string on_air = "?";  // "000:00:58"
};

// `argb` holds width x height pixels (0xAARRGGBB), the whole 1920 x 1080 overlay. Starts and stops
// the toolkit: not for a process that runs it already.
ScreenTimes screen_times_read(const std::vector<uint32_t>& argb, int width, int height);
