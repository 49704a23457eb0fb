/*
 * Describes picture formats and lays out pictures in memory. One table maps each FourCC to its
 * chroma mode, bit depth, storage, plane order and packing, and the queries, pitches and plane
 * sizes are derived from that entry. The pixel-map part combines them: the luma pitch gives the
 * chroma pitch, both give the plane sizes, and their running sum gives the offsets and the
 * allocation size. The layout is then kept as meta-data on the buffer, where the accessors read it
 * back. Unknown FourCCs lead to neutral results such as 0, false or an empty list rather than to
 * an error.
 */
#include "platform/vcu/kit_picformat.h"

#include <algorithm>
#include <cstring>

#include "platform/vcu/kit_pool.h"

namespace {

struct FormatEntry {
    TFourCC fourcc;
    AL_EChromaMode chroma;
    uint8_t bit_depth;
    AL_EFbStorageMode storage;
    AL_EChromaOrder order;
    bool compressed;
    AL_ESamplePackMode pack;
};

// Order matters for AL_GetFourCC, which returns the first match: I420 stands before IYUV and I422
// before YV16, so the earlier name is the one reported for the shared layout.
const FormatEntry kFormats[] = {
    {FOURCC('Y', '8', '0', '0'), AL_CHROMA_4_0_0, 8, AL_FB_RASTER, AL_C_ORDER_NO_CHROMA, false,
     AL_SAMPLE_PACK_MODE_BYTE},
    {FOURCC('I', '4', '2', '0'), AL_CHROMA_4_2_0, 8, AL_FB_RASTER, AL_C_ORDER_U_V, false,
     AL_SAMPLE_PACK_MODE_BYTE},
    {FOURCC('I', 'Y', 'U', 'V'), AL_CHROMA_4_2_0, 8, AL_FB_RASTER, AL_C_ORDER_U_V, false,
     AL_SAMPLE_PACK_MODE_BYTE},
    {FOURCC('Y', 'V', '1', '2'), AL_CHROMA_4_2_0, 8, AL_FB_RASTER, AL_C_ORDER_V_U, false,
     AL_SAMPLE_PACK_MODE_BYTE},
    {FOURCC('N', 'V', '1', '2'), AL_CHROMA_4_2_0, 8, AL_FB_RASTER, AL_C_ORDER_SEMIPLANAR, false,
     AL_SAMPLE_PACK_MODE_BYTE},
    {FOURCC('N', 'V', '1', '6'), AL_CHROMA_4_2_2, 8, AL_FB_RASTER, AL_C_ORDER_SEMIPLANAR, false,
     AL_SAMPLE_PACK_MODE_BYTE},
    {FOURCC('I', '4', '2', '2'), AL_CHROMA_4_2_2, 8, AL_FB_RASTER, AL_C_ORDER_U_V, false,
     AL_SAMPLE_PACK_MODE_BYTE},
    {FOURCC('Y', 'V', '1', '6'), AL_CHROMA_4_2_2, 8, AL_FB_RASTER, AL_C_ORDER_U_V, false,
     AL_SAMPLE_PACK_MODE_BYTE},
    {FOURCC('Y', 'U', 'Y', '2'), AL_CHROMA_4_2_2, 8, AL_FB_RASTER, AL_C_ORDER_PACKED, false,
     AL_SAMPLE_PACK_MODE_BYTE},
    {FOURCC('Y', '0', '1', '0'), AL_CHROMA_4_0_0, 10, AL_FB_RASTER, AL_C_ORDER_NO_CHROMA, false,
     AL_SAMPLE_PACK_MODE_WORD},
    {FOURCC('P', '0', '1', '0'), AL_CHROMA_4_2_0, 10, AL_FB_RASTER, AL_C_ORDER_SEMIPLANAR, false,
     AL_SAMPLE_PACK_MODE_WORD},
    {FOURCC('I', '0', 'A', 'L'), AL_CHROMA_4_2_0, 10, AL_FB_RASTER, AL_C_ORDER_U_V, false,
     AL_SAMPLE_PACK_MODE_WORD},
    {FOURCC('I', '2', 'A', 'L'), AL_CHROMA_4_2_2, 10, AL_FB_RASTER, AL_C_ORDER_U_V, false,
     AL_SAMPLE_PACK_MODE_WORD},
    {FOURCC('P', '2', '1', '0'), AL_CHROMA_4_2_2, 10, AL_FB_RASTER, AL_C_ORDER_SEMIPLANAR, false,
     AL_SAMPLE_PACK_MODE_WORD},
    {FOURCC('Y', 'U', 'V', 'P'), AL_CHROMA_4_2_2, 10, AL_FB_RASTER, AL_C_ORDER_PACKED, false,
     AL_SAMPLE_PACK_MODE_WORD},
    {FOURCC('X', 'V', '1', '0'), AL_CHROMA_4_0_0, 10, AL_FB_RASTER, AL_C_ORDER_NO_CHROMA, false,
     AL_SAMPLE_PACK_MODE_PACKED},
    {FOURCC('X', 'V', '1', '5'), AL_CHROMA_4_2_0, 10, AL_FB_RASTER, AL_C_ORDER_SEMIPLANAR, false,
     AL_SAMPLE_PACK_MODE_PACKED},
    {FOURCC('X', 'V', '2', '0'), AL_CHROMA_4_2_2, 10, AL_FB_RASTER, AL_C_ORDER_SEMIPLANAR, false,
     AL_SAMPLE_PACK_MODE_PACKED},
    {FOURCC('T', '6', '0', '8'), AL_CHROMA_4_2_0, 8, AL_FB_TILE_64x4, AL_C_ORDER_SEMIPLANAR, false,
     AL_SAMPLE_PACK_MODE_BYTE},
    {FOURCC('C', '6', '0', '8'), AL_CHROMA_4_2_0, 8, AL_FB_TILE_64x4, AL_C_ORDER_SEMIPLANAR, true,
     AL_SAMPLE_PACK_MODE_BYTE},
};

// FourCCs that name the same bytes.
const TFourCC kAliases[][2] = {
    {FOURCC('I', '4', '2', '0'), FOURCC('I', 'Y', 'U', 'V')},
    {FOURCC('I', '4', '2', '2'), FOURCC('Y', 'V', '1', '6')},
};

// Null for an unknown FourCC; callers must test it before reading the entry.
const FormatEntry* find(TFourCC fourcc) {
    for (const FormatEntry& f : kFormats)
        if (f.fourcc == fourcc) return &f;
    return nullptr;
}

// Meant for non-negative v and positive a; a need not be a power of two. For example, 1000 rounded
// to 32 gives 1024.
int round_up(int v, int a) {
    return (v + a - 1) / a * a;
}

// Bytes that `width` samples of one row take.
int row_bytes(const FormatEntry& f, int width) {
    switch (f.pack) {
        case AL_SAMPLE_PACK_MODE_PACKED:
            // A started group of three samples takes a whole 32-bit word: 1920 samples need 640
            // words or 2560 bytes, and 10 samples need 4 words or 16 bytes.
            return (width + 2) / 3 * 4;
        case AL_SAMPLE_PACK_MODE_WORD:
            return width * 2;
        default:
            return width;
    }
}

// Only 4:2:0 halves the rows, and an odd height rounds up so that the last luma row keeps its
// chroma: 1081 rows give 541.
int chroma_rows(const FormatEntry& f, int height) {
    return f.chroma == AL_CHROMA_4_2_0 ? (height + 1) / 2 : height;
}

}  // namespace

bool AL_GetPicFormat(TFourCC fourcc, AL_TPicFormat* format) {
    const FormatEntry* f = find(fourcc);
    if (!f || !format) return false;
    // Clears the fields that the table has no column for, such as the alpha mode and the component
    // order.
    std::memset(format, 0, sizeof(*format));
    format->eChromaMode = f->chroma;
    format->uBitDepth = f->bit_depth;
    format->eStorageMode = f->storage;
    format->eChromaOrder = f->order;
    format->bCompressed = f->compressed;
    format->eSamplePackMode = f->pack;
    return true;
}

// Searches the table backwards, from properties to name. Alpha mode, MSB flag and component order
// take no part in the match.
TFourCC AL_GetFourCC(AL_TPicFormat p) {
    for (const FormatEntry& f : kFormats) {
        const bool chroma_ok = f.chroma == p.eChromaMode;
        // Monochrome ignores the chroma order the caller may have left behind.
        const bool order_ok = f.order == p.eChromaOrder || p.eChromaMode == AL_CHROMA_4_0_0;
        // A caller that leaves the pack mode at 0 (BYTE) for a 10-bit format gets the 16-bit
        // variant, so 4:2:0 semi-planar gives P010. XV15 is returned only when PACKED is asked for
        // explicitly.
        const bool pack_ok =
            f.pack == p.eSamplePackMode || (p.eSamplePackMode == AL_SAMPLE_PACK_MODE_BYTE &&
                                            f.bit_depth > 8 && f.pack == AL_SAMPLE_PACK_MODE_WORD);
        if (chroma_ok && order_ok && f.bit_depth == p.uBitDepth && f.storage == p.eStorageMode &&
            f.compressed == p.bCompressed && pack_ok)
            return f.fourcc;
    }
    return 0;
}

// The result can be passed to AL_GetFourCC: 4:2:0, 8 bits and 64x4 tiles give T608, since the
// compressed flag stays false. Not every combination has a FourCC.
AL_TPicFormat AL_EncGetSrcPicFormat(AL_EChromaMode chroma, uint8_t bit_depth,
                                    AL_EFbStorageMode storage) {
    AL_TPicFormat p{};
    p.eChromaMode = chroma;
    p.uBitDepth = bit_depth;
    p.eStorageMode = storage;
    p.eChromaOrder = chroma == AL_CHROMA_4_0_0 ? AL_C_ORDER_NO_CHROMA : AL_C_ORDER_SEMIPLANAR;
    p.eSamplePackMode = bit_depth > 8 ? AL_SAMPLE_PACK_MODE_WORD : AL_SAMPLE_PACK_MODE_BYTE;
    return p;
}

bool AL_IsCompressed(TFourCC fourcc) {
    const FormatEntry* f = find(fourcc);
    return f && f->compressed;
}

// False also for an unknown FourCC, so false does not prove that the format is raster.
bool AL_IsTiled(TFourCC fourcc) {
    const FormatEntry* f = find(fourcc);
    return f && f->storage != AL_FB_RASTER;
}

bool AL_IsSemiPlanar(TFourCC fourcc) {
    const FormatEntry* f = find(fourcc);
    return f && f->order == AL_C_ORDER_SEMIPLANAR;
}

// An unknown FourCC reads as 4:2:0, just as AL_GetBitDepth reads it as 8 bits. Use AL_GetPicFormat
// to tell whether a FourCC is known.
AL_EChromaMode AL_GetChromaModeOfFourCC(TFourCC fourcc) {
    const FormatEntry* f = find(fourcc);
    return f ? f->chroma : AL_CHROMA_4_2_0;
}

uint8_t AL_GetBitDepth(TFourCC fourcc) {
    const FormatEntry* f = find(fourcc);
    return f ? f->bit_depth : 8;
}

bool AL_AreCompatible(TFourCC a, TFourCC b) {
    // Equal codes are compatible only if the table knows them; two identical unknown codes give
    // false.
    if (a == b) return find(a) != nullptr;
    for (const auto& pair : kAliases)
        if ((pair[0] == a && pair[1] == b) || (pair[0] == b && pair[1] == a)) return true;
    return false;
}

int AL_EncGetMinPitch(int width, TFourCC fourcc) {
    const FormatEntry* f = find(fourcc);
    if (!f || width <= 0) return 0;
    // A tiled pitch covers a row of tiles, so it holds four picture rows: a width of 1920 at 8
    // bits gives 1920 * 4 = 7680 bytes.
    if (f->storage != AL_FB_RASTER) return round_up(width, 64) * 4 * (f->bit_depth > 8 ? 2 : 1);
    // Packed 4:2:2 carries as many chroma as luma samples in the same row, hence the factor 2:
    // YUY2 at width 1920 needs 3840 bytes.
    const int bytes = row_bytes(*f, width) * (f->order == AL_C_ORDER_PACKED ? 2 : 1);
    return round_up(bytes, 32);
}

int AL_GetChromaPitch(TFourCC fourcc, int luma_pitch) {
    const FormatEntry* f = find(fourcc);
    if (!f) return 0;
    switch (f->order) {
        case AL_C_ORDER_SEMIPLANAR:
            // Interleaved U and V at half the horizontal resolution fill as many bytes as a luma
            // row, so NV12 keeps the luma pitch.
            return f->chroma == AL_CHROMA_4_4_4 ? luma_pitch * 2 : luma_pitch;
        case AL_C_ORDER_U_V:
        case AL_C_ORDER_V_U:
            // Each planar chroma row holds half the samples: I420 with a luma pitch of 1920 gets
            // 960.
            return f->chroma == AL_CHROMA_4_4_4 ? luma_pitch : luma_pitch / 2;
        default:
            return 0;
    }
}

// This is also the order in memory, because AL_PixMapBuffer_Create_And_Allocate places the planes
// in list order. YV12 therefore has V before U.
std::vector<AL_EPlaneId> AL_Plane_GetBufferPixelPlanes(TFourCC fourcc) {
    const FormatEntry* f = find(fourcc);
    if (!f) return {};
    switch (f->order) {
        case AL_C_ORDER_SEMIPLANAR:
            return {AL_PLANE_Y, AL_PLANE_UV};
        case AL_C_ORDER_U_V:
            return {AL_PLANE_Y, AL_PLANE_U, AL_PLANE_V};
        case AL_C_ORDER_V_U:
            return {AL_PLANE_Y, AL_PLANE_V, AL_PLANE_U};
        default:
            return {AL_PLANE_Y};
    }
}

// The plane should be one that the format has; the function does not check this and sizes any
// plane other than Y as chroma.
int AL_GetPlaneSize(TFourCC fourcc, AL_EPlaneId plane, int height, int pitch) {
    const FormatEntry* f = find(fourcc);
    if (!f) return 0;
    const int tile_rows = f->storage != AL_FB_RASTER ? 4 : 1;
    const int rows = plane == AL_PLANE_Y ? height : chroma_rows(*f, height);
    // Tiled pitches cover four rows, so the rows are first turned into tile rows, rounded up. T608
    // at 1080 rows and pitch 7680 has 270 tile rows, or 2073600 bytes of luma.
    return (rows + tile_rows - 1) / tile_rows * pitch;
}

int AL_GetMaxNalSize(AL_TDimension dim, AL_EChromaMode chroma, int bit_depth) {
    // Worst case: every sample coded raw (PCM), plus a header allowance per 16x16 block and for
    // the parameter sets and SEI messages of an access unit.
    static const int kSamplesPer4Pixels[] = {4, 6, 8, 12};  // 4:0:0, 4:2:0, 4:2:2, 4:4:4
    // Widening before the multiplication keeps large dimensions from overflowing int.
    const int64_t pixels = int64_t(dim.iWidth) * dim.iHeight;
    const int64_t samples = pixels * kSamplesPer4Pixels[chroma & 3] / 4;
    const int64_t blocks = int64_t((dim.iWidth + 15) / 16) * ((dim.iHeight + 15) / 16);
    // For 1920x1080, 4:2:0, 8 bits: 3110400 sample bytes, 8160 blocks * 16 = 130560 and 8192 fixed
    // add up to 3249152, already a multiple of 32. Depths below 8 count as 8.
    const int64_t size = samples * std::max(bit_depth, 8) / 8 + blocks * 16 + 8192;
    // The cap is the largest multiple of 32 that an int can hold, so the narrowing cast cannot
    // overflow upwards.
    return static_cast<int>(std::min<int64_t>((size + 31) / 32 * 32, 0x7FFFFFE0));
}

// Half of the full limit, rounded up to 32 again because halving can break the alignment: 3249152
// becomes 1624576.
int AL_GetMitigatedMaxNalSize(AL_TDimension dim, AL_EChromaMode chroma, int bit_depth) {
    return (AL_GetMaxNalSize(dim, chroma, bit_depth) / 2 + 31) / 32 * 32;
}

int AL_GetAllocSizeEP2(AL_TDimension dim, bool hevc, int log2_cu_size) {
    // HEVC blocks smaller than 16x16 are counted as 16x16. A 1920x1080 AVC picture has 120 * 68 =
    // 8160 blocks, rounded to 8192, so the buffer takes 8256 bytes; HEVC with 32x32 blocks has
    // 2040, giving 2112.
    const int block = hevc ? (1 << std::max(log2_cu_size, 4)) : 16;
    const int blocks = ((dim.iWidth + block - 1) / block) * ((dim.iHeight + block - 1) / block);
    return 64 + round_up(blocks, 128);
}

// ---- pixel-map buffers ----

namespace {

// Null when the buffer carries no pixel-map record. The cast works because tMeta is the record's
// first member.
AL_TPixMapMetaData* pixmap(const AL_TBuffer* b) {
    return reinterpret_cast<AL_TPixMapMetaData*>(AL_Buffer_GetMetaData(b, AL_META_TYPE_PIXMAP));
}

}  // namespace

AL_TBuffer* AL_PixMapBuffer_Create_And_Allocate(AL_TAllocator* allocator,
                                                PFN_RefCount_CallBack callback, AL_TDimension dim,
                                                TFourCC fourcc, const char* name) {
    const int pitch = AL_EncGetMinPitch(dim.iWidth, fourcc);
    // The pitch is 0 for an unknown FourCC or a width that is not positive, so this also rejects
    // those before anything is allocated.
    if (pitch <= 0 || dim.iHeight <= 0) return nullptr;
    AL_TPixMapMetaData* meta = AL_PixMapMetaData_Create(dim, fourcc);
    int offset = 0;
    for (AL_EPlaneId plane : AL_Plane_GetBufferPixelPlanes(fourcc)) {
        const int p = plane == AL_PLANE_Y ? pitch : AL_GetChromaPitch(fourcc, pitch);
        meta->tPlanes[plane] = {0, offset, p};
        // After the loop the offset is the total size. NV12 at 1920x1080 puts UV at 2073600, adds
        // 1036800 and ends at 3110400.
        offset += AL_GetPlaneSize(fourcc, plane, dim.iHeight, p);
    }
    AL_TBuffer* b = AL_Buffer_Create_And_AllocateNamed(allocator, offset, callback, name);
    if (!b) {
        // No buffer has taken over the record yet, so it has to be freed here.
        AL_MetaData_Destroy(&meta->tMeta);
        return nullptr;
    }
    AL_Buffer_AddMetaData(b, &meta->tMeta);
    // Must follow AL_Buffer_AddMetaData, since the description is read from the buffer's pixel-map
    // record.
    AL_DescribePictureForLogic(b);
    return b;
}

AL_TDimension AL_PixMapBuffer_GetDimension(const AL_TBuffer* b) {
    AL_TPixMapMetaData* m = pixmap(b);
    return m ? m->tDim : AL_TDimension{0, 0};
}

// Changes the recorded size only; pitches, offsets and the allocation keep the layout chosen at
// creation.
bool AL_PixMapBuffer_SetDimension(AL_TBuffer* b, AL_TDimension dim) {
    AL_TPixMapMetaData* m = pixmap(b);
    if (!m) return false;
    m->tDim = dim;
    return true;
}

TFourCC AL_PixMapBuffer_GetFourCC(const AL_TBuffer* b) {
    AL_TPixMapMetaData* m = pixmap(b);
    return m ? m->tFourCC : 0;
}

int AL_PixMapBuffer_GetPlanePitch(const AL_TBuffer* b, AL_EPlaneId plane) {
    AL_TPixMapMetaData* m = pixmap(b);
    return m && m->tPlanes[plane].iChunkIdx >= 0 ? m->tPlanes[plane].iPitch : 0;
}

// A result of 0 is ambiguous: it stands for an absent plane as well as for one at the start of its
// chunk.
int AL_PixMapBuffer_GetPlaneOffset(const AL_TBuffer* b, AL_EPlaneId plane) {
    AL_TPixMapMetaData* m = pixmap(b);
    return m && m->tPlanes[plane].iChunkIdx >= 0 ? m->tPlanes[plane].iOffset : 0;
}

// Offsets count from the start of the plane's own chunk, so the chunk's base is looked up first.
// Null if the record, the plane or the chunk's data is absent.
uint8_t* AL_PixMapBuffer_GetPlaneAddress(const AL_TBuffer* b, AL_EPlaneId plane) {
    AL_TPixMapMetaData* m = pixmap(b);
    if (!m || m->tPlanes[plane].iChunkIdx < 0) return nullptr;
    uint8_t* base = AL_Buffer_GetDataChunk(b, m->tPlanes[plane].iChunkIdx);
    return base ? base + m->tPlanes[plane].iOffset : nullptr;
}

AL_PADDR AL_PixMapBuffer_GetPlanePhysicalAddress(const AL_TBuffer* b, AL_EPlaneId plane) {
    AL_TPixMapMetaData* m = pixmap(b);
    if (!m || m->tPlanes[plane].iChunkIdx < 0) return 0;
    return AL_Buffer_GetPhysicalAddressChunk(b, m->tPlanes[plane].iChunkIdx) +
           m->tPlanes[plane].iOffset;
}
