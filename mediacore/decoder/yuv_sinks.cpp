/*
 * Walks a picture's planes row by row and hands the visible bytes to a callback, from which the
 * sinks make a raw file, an MD5 or CRC lines. As they share ForEachYuvPiece, padding between width
 * and pitch reaches none of them. Cropping edits the picture's pixel map for the length of one
 * call, so a wrapped sink needs no crop code. A callback must use its bytes before it returns,
 * because one path reuses a single line buffer.
 */
#include "mediacore/decoder/yuv_sinks.h"

#include <array>
#include <cstdio>
#include <vector>

#include "platform/vcu/kit_meta.h"
#include "platform/vcu/kit_picformat.h"

namespace {

constexpr TFourCC kI420 = FOURCC('I', '4', '2', '0');
constexpr TFourCC kIyuv = FOURCC('I', 'Y', 'U', 'V');

uint32_t crc_update(uint32_t crc, const uint8_t* data, size_t size) {
    // Built on the first call; initialisation of a local static is thread-safe. Entry v is byte v
    // shifted out through the polynomial, top bit first, so entry 1 is 0x04C11DB7.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t v = 0; v < 256; ++v) {
            uint32_t c = v << 24;
            for (int i = 0; i < 8; ++i)
                c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            t[v] = c;
        }
        return t;
    }();
    // The running value is the only state, so feeding a picture in pieces gives the same result as
    // one long buffer.
    for (size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}

}  // namespace

void ForEachYuvPiece(AL_TBuffer* picture, TFourCC fourcc,
                     const std::function<void(const uint8_t*, size_t)>& emit) {
    const AL_TDimension dim = AL_PixMapBuffer_GetDimension(picture);
    const uint8_t* y = AL_PixMapBuffer_GetPlaneAddress(picture, AL_PLANE_Y);
    const uint8_t* uv = AL_PixMapBuffer_GetPlaneAddress(picture, AL_PLANE_UV);
    if (!y || dim.iWidth <= 0 || dim.iHeight <= 0) return;
    const int pitch_y = AL_PixMapBuffer_GetPlanePitch(picture, AL_PLANE_Y);
    const int pitch_uv = AL_PixMapBuffer_GetPlanePitch(picture, AL_PLANE_UV);
    const size_t w = static_cast<size_t>(dim.iWidth);
    for (int row = 0; row < dim.iHeight; ++row)
        emit(y + static_cast<size_t>(row) * pitch_y, w);
    // Rounded up so that an odd size keeps its last chroma sample: 5 luma rows have 3 chroma rows,
    // and a width of 5 has 3 samples per component.
    const int chroma_rows = (dim.iHeight + 1) / 2;
    const size_t chroma_width = (w + 1) / 2;
    if (!uv) {
        // A planar picture (a software conversion's result) is in its file layout already.
        for (AL_EPlaneId plane :
             AL_Plane_GetBufferPixelPlanes(AL_PixMapBuffer_GetFourCC(picture))) {
            const uint8_t* base = AL_PixMapBuffer_GetPlaneAddress(picture, plane);
            // The luma rows have already gone out above, so only chroma planes that have an
            // address are left.
            if (plane == AL_PLANE_Y || !base) continue;
            const int pitch = AL_PixMapBuffer_GetPlanePitch(picture, plane);
            for (int row = 0; row < chroma_rows; ++row)
                emit(base + static_cast<size_t>(row) * pitch, chroma_width);
        }
        return;
    }
    if (fourcc != kI420 && fourcc != kIyuv) {
        for (int row = 0; row < chroma_rows; ++row)
            emit(uv + static_cast<size_t>(row) * pitch_uv, chroma_width * 2);
        return;
    }
    // Splits the interleaved pairs in two passes, because the file wants one whole chroma plane
    // before the other. The pass number is also the byte offset within each pair.
    std::vector<uint8_t> line(chroma_width);
    for (int plane = 0; plane < 2; ++plane)
        for (int row = 0; row < chroma_rows; ++row) {
            const uint8_t* in = uv + static_cast<size_t>(row) * pitch_uv + plane;
            for (size_t col = 0; col < chroma_width; ++col)
                line[col] = in[2 * col];
            emit(line.data(), line.size());
        }
}

void WithCroppedView(AL_TBuffer* picture, const AL_TCropInfo& crop,
                     const std::function<void()>& use) {
    auto* map =
        reinterpret_cast<AL_TPixMapMetaData*>(AL_Buffer_GetMetaData(picture, AL_META_TYPE_PIXMAP));
    // Rounded down to even, since an odd left offset would start interleaved chroma on the second
    // byte of a pair and swap the two components.
    const int left = static_cast<int>(crop.uCropOffsetLeft) & ~1;
    const int top = static_cast<int>(crop.uCropOffsetTop) & ~1;
    const int width =
        map ? map->tDim.iWidth - static_cast<int>(crop.uCropOffsetLeft + crop.uCropOffsetRight) : 0;
    const int height =
        map ? map->tDim.iHeight - static_cast<int>(crop.uCropOffsetTop + crop.uCropOffsetBottom)
            : 0;
    // Without a pixel map, with cropping off, or when the crop would leave no area, the picture is
    // used as it is.
    if (!map || !crop.bCropping || width <= 0 || height <= 0) {
        use();
        return;
    }
    // The size and several plane offsets change below, so the whole map is kept and put back on
    // both the normal and the throwing path.
    const AL_TPixMapMetaData saved = *map;
    map->tDim = {width, height};
    for (AL_TPlane& plane : map->tPlanes) {
        if (plane.iChunkIdx < 0) continue;
        const bool luma = &plane == &map->tPlanes[AL_PLANE_Y];
        // Interleaved chroma keeps two bytes per pair of columns; a plane of its own one.
        const bool planar_chroma =
            &plane == &map->tPlanes[AL_PLANE_U] || &plane == &map->tPlanes[AL_PLANE_V];
        // With left 4, top 2 and a pitch of 64, luma moves by 2 * 64 + 4 = 132 bytes, interleaved
        // chroma by 64 + 4 = 68 and a separate chroma plane by 64 + 2 = 66.
        plane.iOffset += (luma ? top : top / 2) * plane.iPitch + (planar_chroma ? left / 2 : left);
    }
    try {
        use();
    } catch (...) {
        *map = saved;
        throw;
    }
    *map = saved;
}

void SinkUnCompFrame::ProcessFrame(AL_TBuffer* picture) {
    if (!picture || !file_ || !file_->is_open()) return;
    ForEachYuvPiece(picture, fourcc_, [this](const uint8_t* data, size_t size) {
        file_->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    });
    file_->flush();
}

void SinkCrop::ProcessFrame(AL_TBuffer* picture) {
    if (!sink_) return;
    // The end of the stream has no pixel map to crop, but the wrapped sink must still hear of it.
    if (!picture) {
        sink_->ProcessFrame(picture);
        return;
    }
    WithCroppedView(picture, crop_, [&] { sink_->ProcessFrame(picture); });
}

YuvMd5Sink::YuvMd5Sink(const std::string& path, TFourCC fourcc) : file_(path), fourcc_(fourcc) {}

// The digest spans all pictures, so it can only be finished once no more can arrive.
YuvMd5Sink::~YuvMd5Sink() {
    if (file_.is_open()) file_ << md5_.Finish() << '\n';
}

void YuvMd5Sink::ProcessFrame(AL_TBuffer* picture) {
    if (!picture) return;
    ForEachYuvPiece(picture, fourcc_,
                    [this](const uint8_t* data, size_t size) { md5_.Update(data, size); });
}

StreamCrcSink::StreamCrcSink(const std::string& path) {
    if (!path.empty()) file_.open(path);
}

void StreamCrcSink::ProcessFrame(AL_TBuffer* picture) {
    if (!picture || !file_.is_open()) return;
    // Restarted for each picture, so a line depends on its own picture alone; the result isn't
    // inverted at the end.
    uint32_t crc = 0xFFFFFFFFu;
    ForEachYuvPiece(
        picture, AL_PixMapBuffer_GetFourCC(picture),
        [&crc](const uint8_t* data, size_t size) { crc = crc_update(crc, data, size); });
    // Eight digits, the line end and the terminator take 10 bytes.
    char line[12];
    std::snprintf(line, sizeof line, "%08X\n", crc);
    file_ << line;
    file_.flush();
}
