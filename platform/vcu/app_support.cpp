/*
 * Moves pictures and streams between files and codec buffers. file_planes alone describes the raw
 * file layout, and the size calculation, the reader and the writer all use it, so they agree on
 * every offset. Files hold rows back to back while buffers space them by pitch, so copies go row
 * by row. Streams take another path, in which sections of a circular buffer are unrolled into
 * contiguous pieces. The converter works straight from buffer to buffer and needs no file layout.
 */
#include "platform/vcu/app_support.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/host_paths.h"
#include "platform/vcu/kit_meta.h"

namespace {

struct PlaneGeometry {
    AL_EPlaneId plane;
    int row_bytes;
    int rows;
};

// Planes of a raster picture as they lie in a raw file, in file order.
std::vector<PlaneGeometry> file_planes(TFourCC fourcc, int width, int height) {
    std::vector<PlaneGeometry> out;
    const int luma = AL_EncGetMinPitch(width, fourcc) > 0 ? width : 0;
    const int bytes = AL_GetBitDepth(fourcc) > 8 ? 2 : 1;
    const AL_EChromaMode chroma = AL_GetChromaModeOfFourCC(fourcc);
    // Odd sizes round up so that the last row and column keep their chroma. A 5x3 I420 picture has
    // 15 luma bytes and two chroma planes of 3x2, 27 in all; NV12 has one plane of two 6-byte rows
    // and the same total.
    const int chroma_rows = chroma == AL_CHROMA_4_2_0 ? (height + 1) / 2 : height;
    for (AL_EPlaneId p : AL_Plane_GetBufferPixelPlanes(fourcc)) {
        if (p == AL_PLANE_Y)
            out.push_back({p, luma * bytes, height});
        else if (p == AL_PLANE_UV)
            out.push_back({p, ((width + 1) / 2) * 2 * bytes, chroma_rows});
        else
            out.push_back({p, ((width + 1) / 2) * bytes, chroma_rows});
    }
    return out;
}

class UncompressedFrameReader : public FrameReader {
  public:
    // The stream is held by reference and must outlive the reader. Reading starts wherever the
    // stream stands, as nothing rewinds it here.
    UncompressedFrameReader(std::ifstream& file, const TYuvFileInfo& info, bool loop)
        : file_(file), info_(info), loop_(loop) {}

    void GoToFrame(int index) override {
        // A read that hit the end leaves the fail bit set, and seekg does nothing while it is set.
        // The picture size is widened before the multiplication so that offsets in large files do
        // not overflow an int.
        file_.clear();
        file_.seekg(static_cast<std::streamoff>(GetRawPictureSize(info_)) * index);
    }

    bool ReadFrame(AL_TBuffer* b) override {
        // peek finds the end before a read fails on it. An empty file with looping on seeks once,
        // fails the first read and returns false, so it cannot spin. A file that ends inside a
        // picture also gives false, with the buffer partly overwritten.
        if (file_.peek() == std::ifstream::traits_type::eof() && loop_) GoToFrame(0);
        const AL_TDimension dim = AL_PixMapBuffer_GetDimension(b);
        // A larger buffer is accepted: the picture fills its top left corner and the buffer's own
        // dimensions stay as they are.
        if (dim.iWidth < info_.PictWidth || dim.iHeight < info_.PictHeight) return false;
        for (const PlaneGeometry& g :
             file_planes(info_.FourCC, info_.PictWidth, info_.PictHeight)) {
            uint8_t* dst = AL_PixMapBuffer_GetPlaneAddress(b, g.plane);
            const int pitch = AL_PixMapBuffer_GetPlanePitch(b, g.plane);
            // A pitch shorter than a row would let each row overwrite the start of the next.
            if (!dst || pitch < g.row_bytes) return false;
            for (int row = 0; row < g.rows; ++row)
                if (!file_.read(reinterpret_cast<char*>(dst + size_t(row) * pitch), g.row_bytes))
                    return false;
        }
        return true;
    }

  private:
    std::ifstream& file_;
    TYuvFileInfo info_;
    bool loop_;
};

bool is_420_8bit_raster(TFourCC f) {
    return f == FOURCC('I', '4', '2', '0') || f == FOURCC('I', 'Y', 'U', 'V') ||
           f == FOURCC('Y', 'V', '1', '2') || f == FOURCC('N', 'V', '1', '2');
}

}  // namespace

void open_input_file(std::ifstream& stream, const std::string& path, bool binary) {
    // Opening a stream that is already open fails, so a reused one is closed first.
    if (stream.is_open()) stream.close();
    stream.clear();
    stream.open(path, binary ? std::ios::in | std::ios::binary : std::ios::in);
    if (!stream.is_open()) throw std::runtime_error("Can't open file for reading: '" + path + "'");
}

void open_output_file(std::ofstream& stream, const std::string& path, bool binary) {
    if (stream.is_open()) stream.close();
    stream.clear();
    // Off the device a relative name lands below the device root, not in the working folder.
    const std::string resolved = host::output_path(path);
    stream.open(resolved, binary ? std::ios::out | std::ios::binary : std::ios::out);
    if (!stream.is_open())
        throw std::runtime_error("Can't open file for writing: '" + resolved + "'");
}

// The distance between pictures in the file, which GoToFrame multiplies by the index. NV12 at
// 1920x1080 gives 1920 * 1080 + 1920 * 540 = 3110400 bytes.
size_t GetRawPictureSize(const TYuvFileInfo& info) {
    size_t size = 0;
    for (const PlaneGeometry& g : file_planes(info.FourCC, info.PictWidth, info.PictHeight))
        size += size_t(g.row_bytes) * g.rows;
    return size;
}

std::unique_ptr<FrameReader> CreateUncompressedFrameReader(std::ifstream& file,
                                                           const TYuvFileInfo& info, bool loop) {
    return std::make_unique<UncompressedFrameReader>(file, info, loop);
}

// Planes are looked up one at a time, so a missing later plane returns false after the earlier
// ones were emitted. The pointers passed to `emit` lead into the picture itself.
bool ForEachRawPicturePiece(const AL_TBuffer* picture,
                            const std::function<void(const uint8_t*, size_t)>& emit) {
    const AL_TDimension dim = AL_PixMapBuffer_GetDimension(picture);
    const TFourCC fourcc = AL_PixMapBuffer_GetFourCC(picture);
    if (AL_IsTiled(fourcc)) return false;  // raw files hold raster pictures only
    for (const PlaneGeometry& g : file_planes(fourcc, dim.iWidth, dim.iHeight)) {
        const uint8_t* src = AL_PixMapBuffer_GetPlaneAddress(picture, g.plane);
        const int pitch = AL_PixMapBuffer_GetPlanePitch(picture, g.plane);
        if (!src) return false;
        for (int row = 0; row < g.rows; ++row)
            emit(src + size_t(row) * pitch, size_t(g.row_bytes));
    }
    return true;
}

bool WriteOneFrame(std::ofstream& file, const AL_TBuffer* picture) {
    const bool raster = ForEachRawPicturePiece(picture, [&file](const uint8_t* row, size_t size) {
        file.write(reinterpret_cast<const char*>(row), static_cast<std::streamsize>(size));
    });
    // A failed write leaves the stream in error and later writes do nothing, so one test at the
    // end covers all the rows. An error from an earlier picture also gives false until the caller
    // clears it.
    return raster && static_cast<bool>(file);
}

void ForEachStreamPiece(const AL_TBuffer* stream,
                        const std::function<void(const uint8_t*, size_t)>& emit) {
    auto* meta =
        reinterpret_cast<AL_TStreamMetaData*>(AL_Buffer_GetMetaData(stream, AL_META_TYPE_STREAM));
    const uint8_t* data = AL_Buffer_GetData(stream);
    const size_t size = AL_Buffer_GetSize(stream);
    // A zero size must stop here, as it is the divisor below.
    if (!meta || !data || size == 0) return;
    for (int i = 0; i < meta->uNumSection; ++i) {
        const AL_TStreamSection& s = meta->pSections[i];
        // The buffer size is the wrap length. With size 1000, offset 990 and length 30, the pieces
        // are 10 bytes from 990 and 20 from the start. Capping the length at the size means no
        // section can emit a byte twice.
        const size_t offset = s.uOffset % size;
        const size_t length = std::min<size_t>(s.uLength, size);
        const size_t first = std::min(length, size - offset);
        if (first > 0) emit(data + offset, first);
        if (length > first) emit(data, length - first);
    }
}

AL_TBuffer* AllocateDefaultYuvIOBuffer(AL_TDimension dim, TFourCC fourcc) {
    return AL_PixMapBuffer_Create_And_Allocate(AL_GetDefaultAllocator(), nullptr, dim, fourcc,
                                               "yuv-io");
}

// Monochrome is accepted as a source only. ConvertSrcBuf relies on this test, since its branches
// treat whatever is not NV12 or Y800 as planar.
bool AL_CanConvert(TFourCC from, TFourCC to) {
    const bool to_ok = to == FOURCC('N', 'V', '1', '2') || to == FOURCC('I', '4', '2', '0');
    return to_ok && (is_420_8bit_raster(from) || from == FOURCC('Y', '8', '0', '0'));
}

// Both formats come from the buffers and the bit depth argument is not read. An unsupported pair
// throws before `out` is touched.
void CYuvSrcConv::ConvertSrcBuf(uint8_t, const AL_TBuffer* in, AL_TBuffer* out) {
    const TFourCC from = AL_PixMapBuffer_GetFourCC(in);
    const TFourCC to = AL_PixMapBuffer_GetFourCC(out);
    if (!AL_CanConvert(from, to))
        throw std::runtime_error("Can't find a conversion function suitable for format");
    const AL_TDimension dim = AL_PixMapBuffer_GetDimension(in);
    // The output takes over the input's dimensions, so its planes must already have room for them.
    AL_PixMapBuffer_SetDimension(out, dim);
    const int w = dim.iWidth, h = dim.iHeight, cw = (w + 1) / 2, ch = (h + 1) / 2;
    auto row = [](const AL_TBuffer* b, AL_EPlaneId p, int r) {
        return AL_PixMapBuffer_GetPlaneAddress(b, p) +
               size_t(r) * AL_PixMapBuffer_GetPlanePitch(b, p);
    };
    // Row by row because the two buffers may differ in pitch; only the w visible bytes are copied.
    for (int r = 0; r < h; ++r)
        std::memcpy(row(out, AL_PLANE_Y, r), row(in, AL_PLANE_Y, r), w);
    // Chroma samples of the input at (x, r): U and V, or neutral for monochrome.
    const bool mono = from == FOURCC('Y', '8', '0', '0');
    const bool semi = from == FOURCC('N', 'V', '1', '2');
    // Each sample passes through one U and V pair, so any source layout can meet either target
    // layout. In NV12 the pair for x = 2 lies at bytes 4 and 5 of the row.
    for (int r = 0; r < ch; ++r)
        for (int x = 0; x < cw; ++x) {
            uint8_t u = 128, v = 128;
            if (semi) {
                u = row(in, AL_PLANE_UV, r)[2 * x];
                v = row(in, AL_PLANE_UV, r)[2 * x + 1];
            } else if (!mono) {  // YV12 only lays V first; the plane ids say which is which
                u = row(in, AL_PLANE_U, r)[x];
                v = row(in, AL_PLANE_V, r)[x];
            }
            if (to == FOURCC('N', 'V', '1', '2')) {
                row(out, AL_PLANE_UV, r)[2 * x] = u;
                row(out, AL_PLANE_UV, r)[2 * x + 1] = v;
            } else {
                row(out, AL_PLANE_U, r)[x] = u;
                row(out, AL_PLANE_V, r)[x] = v;
            }
        }
    (void)info_;
}
