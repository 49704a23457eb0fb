/*
 * Prints a progress line and reads integers from text lines with strtol, so text that does not
 * start with a number reads as 0.
 */
#include "mediacore/encoder/stream_text_helpers.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/vcu/kit_rtos.h"

void DisplayFrameStatus(int picture) {
    LogVerbose(7, "\r  Encoding picture #%-6d - ", picture);
    std::fflush(stdout);
}

int read_int_line(std::istream& in) {
    std::string line;
    if (!std::getline(in, line)) return -1;
    return static_cast<int>(std::strtol(line.c_str(), nullptr, 10));
}

int read_motion_line(std::istream& in, int& x, int& y) {
    std::string line;
    if (!std::getline(in, line)) return -1;
    std::istringstream words(line);
    std::string word;
    int frame = 0;
    x = 0;
    y = 0;
    while (words >> word) {
        // An unknown word is skipped alone, while a known key takes the next word as its value:
        // "fr: 12 x_d: -3" returns 11 with x = -3 and y = 0.
        int* target = word == "fr:" ? &frame : word == "x_d:" ? &x : word == "y_d:" ? &y : nullptr;
        std::string value;
        if (target && words >> value)
            *target = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
    }
    return frame - 1;
}
