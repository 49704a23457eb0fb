/*
 * Copies a 4:2:0 picture sample by sample from one layout to another. AL_GetConvertFunction checks
 * the format pair and hands out the single routine convert_420, which reads both formats again
 * from the buffers and relies on that check having been made. Luma is copied directly; chroma goes
 * through a reader that hides whether the source is planar, interleaved or tiled. The tiled format
 * is accepted as a source only.
 */
#include "platform/vcu/kit_convert.h"

#include <cstring>

#include "platform/vcu/kit_meta.h"
#include "platform/vcu/kit_picformat.h"

namespace {

constexpr TFourCC kNv12 = FOURCC('N', 'V', '1', '2');
constexpr TFourCC kI420 = FOURCC('I', '4', '2', '0');
constexpr TFourCC kIyuv = FOURCC('I', 'Y', 'U', 'V');
constexpr TFourCC kYv12 = FOURCC('Y', 'V', '1', '2');
constexpr TFourCC kT608 = FOURCC('T', '6', '0', '8');

// Reads U and V of chroma sample (x, y) from any supported source.
struct ChromaReader {
    const AL_TBuffer* b;
    TFourCC f;
    void read(int x, int y, uint8_t* u, uint8_t* v) const {
        if (f == kNv12 || f == kT608) {
            const uint8_t* uv = AL_PixMapBuffer_GetPlaneAddress(b, AL_PLANE_UV);
            const int pitch = AL_PixMapBuffer_GetPlanePitch(b, AL_PLANE_UV);
            // Offsets count bytes, so the column is doubled for the U and V pairs. For x 40, y 5
            // and pitch 1024 the tiled offset is 1024 + 256 + 64 + 16 = 1360, with V at 1361; 2 *
            // x is even, so a pair never straddles two tiles.
            const size_t at = f == kT608 ? AL_TileOffset(2 * x, y, pitch)
                                         : static_cast<size_t>(y) * pitch + 2 * x;
            *u = uv[at];
            *v = uv[at + 1];
            return;
        }
        *u = AL_PixMapBuffer_GetPlaneAddress(
            b,
            AL_PLANE_U)[static_cast<size_t>(y) * AL_PixMapBuffer_GetPlanePitch(b, AL_PLANE_U) + x];
        *v = AL_PixMapBuffer_GetPlaneAddress(
            b,
            AL_PLANE_V)[static_cast<size_t>(y) * AL_PixMapBuffer_GetPlanePitch(b, AL_PLANE_V) + x];
    }
};

void convert_420(const AL_TBuffer* src, AL_TBuffer* dst) {
    const AL_TDimension dim = AL_PixMapBuffer_GetDimension(src);
    AL_PixMapBuffer_SetDimension(dst, dim);
    const TFourCC from = AL_PixMapBuffer_GetFourCC(src), to = AL_PixMapBuffer_GetFourCC(dst);
    const uint8_t* y_in = AL_PixMapBuffer_GetPlaneAddress(src, AL_PLANE_Y);
    const int pitch_in = AL_PixMapBuffer_GetPlanePitch(src, AL_PLANE_Y);
    uint8_t* y_out = AL_PixMapBuffer_GetPlaneAddress(dst, AL_PLANE_Y);
    const int pitch_out = AL_PixMapBuffer_GetPlanePitch(dst, AL_PLANE_Y);
    for (int y = 0; y < dim.iHeight; ++y)
        for (int x = 0; x < dim.iWidth; ++x)
            y_out[static_cast<size_t>(y) * pitch_out + x] =
                from == kT608 ? y_in[AL_TileOffset(x, y, pitch_in)]
                              : y_in[static_cast<size_t>(y) * pitch_in + x];
    const ChromaReader reader{src, from};
    // Rounded up so an odd last row or column keeps its chroma: 5 pixels wide gives 3 samples.
    for (int y = 0; y < (dim.iHeight + 1) / 2; ++y)
        for (int x = 0; x < (dim.iWidth + 1) / 2; ++x) {
            uint8_t u, v;
            reader.read(x, y, &u, &v);
            if (to == kNv12) {
                uint8_t* uv =
                    AL_PixMapBuffer_GetPlaneAddress(dst, AL_PLANE_UV) +
                    static_cast<size_t>(y) * AL_PixMapBuffer_GetPlanePitch(dst, AL_PLANE_UV);
                uv[2 * x] = u;
                uv[2 * x + 1] = v;
            } else {
                // Planes are asked for by name, so I420, IYUV and YV12 share this branch whatever
                // their order in memory.
                AL_PixMapBuffer_GetPlaneAddress(
                    dst, AL_PLANE_U)[static_cast<size_t>(y) *
                                         AL_PixMapBuffer_GetPlanePitch(dst, AL_PLANE_U) +
                                     x] = u;
                AL_PixMapBuffer_GetPlaneAddress(
                    dst, AL_PLANE_V)[static_cast<size_t>(y) *
                                         AL_PixMapBuffer_GetPlanePitch(dst, AL_PLANE_V) +
                                     x] = v;
            }
        }
}

bool raster_420(TFourCC f) {
    return f == kNv12 || f == kI420 || f == kIyuv || f == kYv12;
}

}  // namespace

// A raster format paired with itself is accepted too and gives a plain copy.
AL_FConvertPicture AL_GetConvertFunction(TFourCC from, TFourCC to) {
    const bool from_ok = raster_420(from) || from == kT608;
    return from_ok && raster_420(to) ? convert_420 : nullptr;
}
