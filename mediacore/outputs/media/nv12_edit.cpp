/*
 * Copies rectangles between a large NV12 frame and a small packed NV12 picture, row by row, luma
 * first and then chroma. The frame's rows lie exactly its width apart and the picture's rows
 * exactly the picture's width, with no padding. Copies are cut at the frame's edges, while the
 * picture keeps its full layout.
 */
#include "mediacore/outputs/media/nv12_edit.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

int nv12_paste(uint8_t* frame, const uint8_t* picture, int fw, int fh, const Nv12Rect& r) {
    if (!frame || !picture || r.x < 0 || r.y < 0 || r.x >= fw || r.y >= fh) return -1;
    if (r.height <= 0 || r.width <= 0) return 1;
    // A 64x32 picture at (1900, 1070) in a 1920x1080 frame is cut to 10 rows of 20 bytes, and its
    // 5 chroma rows land from chroma row 535.
    const int rows = std::min(r.height, fh - r.y);
    const int bytes = std::min(r.width, fw - r.x);
    for (int row = 0; row < rows; ++row)
        std::memcpy(frame + static_cast<size_t>(r.y + row) * fw + r.x,
                    picture + static_cast<size_t>(row) * r.width, bytes);
    uint8_t* frame_uv = frame + static_cast<size_t>(fw) * fh;
    // The chroma lies behind the picture's whole luma plane, so the offset takes the uncut height.
    const uint8_t* picture_uv = picture + static_cast<size_t>(r.width) * r.height;
    // Chroma rows start on whole rows and whole U, V pairs.
    const size_t base = static_cast<size_t>(fw) * (r.y / 2) + (r.x & ~1);
    const int uv_bytes = std::min(bytes, fw - (r.x & ~1));
    for (int row = 0; row < rows / 2; ++row)
        std::memcpy(frame_uv + base + static_cast<size_t>(row) * fw,
                    picture_uv + static_cast<size_t>(row) * r.width, uv_bytes);
    return 1;
}

int nv12_crop(const uint8_t* frame, int fw, int fh, uint8_t* picture, int x, int y, int width,
              int height) {
    if (!frame || !picture || x < 0 || y < 0) return 0;
    // An odd x would start the chroma copy on a V byte and swap the colours.
    x &= ~1;
    y &= ~1;
    // Everything from (x, y) to the frame's last row and column is there to be cut.
    int rows = fh - y;
    int columns = fw - x;
    if (rows <= 1 || columns <= 1) return 0;
    rows = std::min(rows, height);
    columns = std::min(columns, width);
    for (int row = 0; row < rows; ++row)
        std::memcpy(picture + static_cast<size_t>(row) * width,
                    frame + static_cast<size_t>(y + row) * fw + x, columns);
    const uint8_t* frame_uv = frame + static_cast<size_t>(fw) * fh;
    uint8_t* picture_uv = picture + static_cast<size_t>(width) * height;
    for (int row = 0; row < rows / 2; ++row)
        std::memcpy(picture_uv + static_cast<size_t>(row) * width,
                    frame_uv + static_cast<size_t>(y / 2 + row) * fw + x, columns);
    return 1;
}
