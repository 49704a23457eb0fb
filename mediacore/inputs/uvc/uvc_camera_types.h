// The records a USB camera slot and its capture device share.
#pragma once

#include <cstdint>

constexpr int kUvcMaxModes = 250;

struct uvc_video_mode {
    uint32_t fourcc = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t reserved0 = 0;  // the capture callback logs it as the frame rate
    float fps = 0;          // frame-interval denominator / numerator
    int32_t reserved1 = 0;
};

struct uvc_camera_slot {
    int32_t number = -1;  // N of /dev/videoN; -1 when free
    char path[16] = {};
    uint8_t active = 0;
    uvc_video_mode modes[kUvcMaxModes];
    char card[32] = {};
    int32_t mode_count = 0;
};

// Called on the capture thread with each filled buffer; the data is only valid during the call.
using uvc_frame_callback = void (*)(const uint8_t* data, int length, const uvc_video_mode* mode);

inline uint32_t uvc_fourcc(const char* four) {
    return uint32_t(uint8_t(four[0])) | uint32_t(uint8_t(four[1])) << 8 |
           uint32_t(uint8_t(four[2])) << 16 | uint32_t(uint8_t(four[3])) << 24;
}
