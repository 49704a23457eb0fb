/*
 * Turns packed 24-bit pictures into planar or interleaved 4:2:0 buffers. The two BGR entry points
 * share one template walk with integer arithmetic and differ in the lambda that stores the chroma
 * pair. The BMP entry point first reorders the caller's image in place, then applies
 * floating-point weights of its own. No state is kept between calls and sizes are not checked, so
 * buffers must match the dimensions given.
 */
#include "mediacore/outputs/media/yuv_convert.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {
// White gives (220 * 255 + 128) >> 8 = 219, plus 16 is 235; black gives 16, so the cast cannot
// wrap.
inline uint8_t luma(int r, int g, int b) {
    return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}
// The weights sum to zero, so greys give 128. Negative sums round down in the shift: full yellow
// gives -28432 >> 8 = -112, hence 16.
inline uint8_t chroma_u(int r, int g, int b) {
    return static_cast<uint8_t>(((112 * b - 74 * g - 38 * r + 128) >> 8) + 128);
}
inline uint8_t chroma_v(int r, int g, int b) {
    return static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

// Walks the picture once: Y for every pixel, U and V from the top-left pixel of each 2x2 block.
template <typename PutChroma>
void convert(uint8_t* y_plane, const uint8_t* bgr, int width, int height, PutChroma put) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = bgr + (static_cast<size_t>(y) * width + x) * 3;
            const int b = p[0], g = p[1], r = p[2];
            y_plane[static_cast<size_t>(y) * width + x] = luma(r, g, b);
            // Width must be even: at width 5, x = 4 would give chroma column 2, which is column 0
            // of the next row.
            if (y % 2 == 0 && x % 2 == 0)
                put(static_cast<size_t>(y / 2) * (width / 2) + x / 2, chroma_u(r, g, b),
                    chroma_v(r, g, b));
        }
}

inline double clamp255(double v) {
    return std::min(255.0, std::max(0.0, v));
}
}  // namespace

void bgr24_to_i420(uint8_t* dst, const uint8_t* bgr, int width, int height) {
    const size_t pixels = static_cast<size_t>(width) * height;
    uint8_t* u = dst + pixels;
    // For a 4x2 picture U starts at byte 8 and V at byte 10.
    uint8_t* v = u + pixels / 4;
    convert(dst, bgr, width, height, [&](size_t i, uint8_t cu, uint8_t cv) {
        u[i] = cu;
        v[i] = cv;
    });
}

void bgr24_to_nv12(uint8_t* dst, const uint8_t* bgr, int width, int height, int order) {
    uint8_t* uv = dst + static_cast<size_t>(width) * height;
    convert(dst, bgr, width, height, [&](size_t i, uint8_t cu, uint8_t cv) {
        uv[2 * i] = order ? cv : cu;
        uv[2 * i + 1] = order ? cu : cv;
    });
}

void bmp_to_i420(uint8_t* dst, uint8_t* bmp, int width, int height) {
    uint8_t* pixels = bmp + 54;
    const size_t row = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from the outside in and stops at the middle; going on would undo the flip.
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* top = pixels + y * row;
        uint8_t* bottom = pixels + (height - 1 - y) * row;
        std::copy(top, top + row, tmp.begin());
        std::copy(bottom, bottom + row, top);
        std::copy(tmp.begin(), tmp.end(), bottom);
    }
    // Exchanges B and R so that p[0] is red below. The image stays changed, so a second call on
    // the same buffer would start from flipped RGB.
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
        std::swap(pixels[i * 3], pixels[i * 3 + 2]);
    const size_t count = static_cast<size_t>(width) * height;
    uint8_t* u = dst + count;
    uint8_t* v = u + count / 4;
    auto rgb = [&](int x, int y) { return pixels + (static_cast<size_t>(y) * width + x) * 3; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = rgb(x, y);
            dst[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(
                std::min(255.0, 0.2989 * p[0] + 0.5866 * p[1] + 0.1145 * p[2]));
            // The bottom-right pixel closes a 2x2 block, so its three neighbours at x - 1 and y -
            // 1 lie inside the picture.
            if (y % 2 == 1 && x % 2 == 1) {
                double su = 0, sv = 0;
                const int xs[] = {x, x - 1, x, x - 1}, ys[] = {y, y, y - 1, y - 1};
                for (int k = 0; k < 4; ++k) {
                    const uint8_t* q = rgb(xs[k], ys[k]);
                    // Full blue gives 0.5 * 255 + 128 = 255.5, so samples are clamped before
                    // averaging and the mean fits a byte.
                    su += clamp255(-0.1688 * q[0] - 0.3312 * q[1] + 0.5 * q[2] + 128);
                    sv += clamp255(0.5 * q[0] - 0.4184 * q[1] - 0.0816 * q[2] + 128);
                }
                const size_t i = static_cast<size_t>(y / 2) * (width / 2) + x / 2;
                u[i] = static_cast<uint8_t>(su / 4);
                v[i] = static_cast<uint8_t>(sv / 4);
            }
        }
}
