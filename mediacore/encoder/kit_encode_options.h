// The command line of the kit_encode tool.
#pragma once

#include <string>
#include <vector>

#include "mediacore/encoder/pattern_encode.h"

// Reads --codec avc|hevc --size WxH --fps N --frames N --gop N [--bitrate KBITS] -o FILE (the
// words after the program name). False with the reason on an unknown word, a missing value, a
// value out of range (size 64x64 to 8192x8192, fps 1 to 240, gop 1 to 1000, frames and bit rate 1
// to 100000) or without -o.
bool ParseKitEncodeOptions(const std::vector<std::string>& args, PatternEncodeOptions* options,
                           std::string* reason);
