// The text that describes a fake camera (a file "<root>/dev/videoN"), one item a line:
//   card NAME              the card name (VIDIOC_QUERYCAP), up to 31 characters
//   mode FOURCC WxH N/D    a mode; N/D is the frame interval in seconds (1/30 is 30 fps)
//   h264 FILE              the access units H264 modes deliver (looped)
//   mjpeg FILE             the JPEG pictures MJPG modes deliver (looped)
//   grant N                REQBUFS grants at most N buffers
//   adjust WxH             S_FMT answers this size whatever is asked
//   empty-every K          every K-th delivered buffer has 0 bytes used
//   stall-after K          nothing more is delivered after K buffers
// '#' starts a comment; unknown words and malformed lines are errors that name the line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FakeCameraMode {
    uint32_t fourcc = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t numerator = 1;
    uint32_t denominator = 30;
};

struct FakeCameraDescription {
    std::string card = "Fake Camera";
    std::vector<FakeCameraMode> modes;
    std::string h264_file;
    std::string mjpeg_file;
    uint32_t grant = 32;
    uint32_t adjust_width = 0, adjust_height = 0;
    uint32_t empty_every = 0;
    uint32_t stall_after = 0;
};

constexpr size_t kFakeCameraMaxModes = 1000;

// False with the reason in `error` ("line N: ...").
bool fake_camera_parse(const std::string& text, FakeCameraDescription* out, std::string* error);

uint32_t fourcc_of(const char* four);
