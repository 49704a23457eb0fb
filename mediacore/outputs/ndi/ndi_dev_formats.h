// Tables of the NDI device test harness: video formats, receive colour formats, line strides, and
// the frame rate N/D of a frames-per-second value.
#pragma once

#include <cstdint>

constexpr int kNdiDevFormatCount = 18;  // indexes 0 to 17
constexpr int kNdiDevFormatUnknown = 18;
constexpr uint32_t kNdiDevFourccUnknown = 0x7FFFFFFF;

// The FourCC sent for a format index and bandwidth variant (0x7FFFFFFF for another index).
uint32_t ndi_dev_format_fourcc(int index, bool high_bandwidth);
// Its description ("unknow" for another index).
const char* ndi_dev_format_text(int index, bool high_bandwidth);
// The index of a FourCC (18 for an unknown one); `high_bandwidth` gets the variant of 11 to 17.
int ndi_dev_format_index(uint32_t fourcc, bool* high_bandwidth = nullptr);
// Formats 12 to 17 travel compressed (packet header and scatter list).
bool ndi_dev_format_compressed(int index);
// Bytes per line of a plain frame (0 where the table gives none).
int ndi_dev_format_stride(int index, int width);
// The receive colour format code of an index 1 to 5 (0x7FFFFFFF otherwise).
int ndi_dev_receive_color_format(int index);

struct NdiFrameRate {
    int n = 0, d = 1;
};
// 59.94 gives 2997/50, 29.97 gives 2997/100, 60 gives 60/1, 25 gives 25/1.
NdiFrameRate ndi_dev_frame_rate(double fps);
// N / D, or 0 when either is 0.
double ndi_dev_fps(int n, int d);
