// The picture sizes, rates and bit rates an encode channel of the media engine takes; the control
// program checks a custom output format against them before it applies one.
//
// The codec refuses pictures below 64 x 64, sides of an odd number of pixels (its pictures are
// 4:2:0) and frame rates outside 1-240; the control program's custom output format goes up to
// 8192 x 8192. A channel set up beyond these fails every run, so
// the command handlers refuse such values and the common settings never start with them.
#pragma once

#include <cstdint>

constexpr int32_t kVideoMinSide = 64;
constexpr int32_t kVideoMaxSide = 8192;
constexpr int32_t kVideoMinRate = 1;
constexpr int32_t kVideoMaxRate = 240;
// kbit/s; the codec takes bit/s in 32 bits.
constexpr int32_t kVideoMinBitRate = 1;
constexpr int32_t kVideoMaxBitRate = 1000000;

constexpr bool video_side_in_range(int32_t pixels) {
    return pixels >= kVideoMinSide && pixels <= kVideoMaxSide;
}
constexpr bool video_side_usable(int32_t pixels) {
    return video_side_in_range(pixels) && pixels % 2 == 0;
}
constexpr bool video_rate_usable(int32_t fps) {
    return fps >= kVideoMinRate && fps <= kVideoMaxRate;
}
constexpr bool video_bitrate_usable(int32_t kbps) {
    return kbps >= kVideoMinBitRate && kbps <= kVideoMaxBitRate;
}
constexpr bool video_format_usable(int32_t width, int32_t height, int32_t fps) {
    return video_side_usable(width) && video_side_usable(height) && video_rate_usable(fps);
}
// Why a channel cannot take this format, for the refusal's text; nullptr when it can.
constexpr const char* video_format_problem(int32_t width, int32_t height, int32_t fps) {
    if (!video_side_in_range(width)) return "width must be 64 to 8192";
    if (width % 2 != 0) return "width must be even";
    if (!video_side_in_range(height)) return "height must be 64 to 8192";
    if (height % 2 != 0) return "height must be even";
    if (!video_rate_usable(fps)) return "rate must be 1 to 240";
    return nullptr;
}
