// Picture formats of the codec kit stand-in: what each FourCC stores, pitches, plane layout and
// the sizes the encoder application asks for.
//
// Known FourCCs: the raster formats of the settings language (Y800, I420, IYUV, YV12, NV12, NV16,
// I422, YV16, YUY2, Y010, P010, I0AL, I2AL, P210, YUVP, XV10, XV15, XV20) and two of our own:
// "T608", 8-bit 4:2:0 semi-planar in 64x4 tiles (the encoder's tiled picture), and "C608", the
// same tiles compressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vcu/enc_settings.h"
#include "platform/vcu/kit_meta.h"
#include "platform/vcu/kit_types.h"

enum AL_EFbStorageMode : int32_t {
    AL_FB_RASTER = 0,
    AL_FB_TILE_32x4 = 1,
    AL_FB_TILE_64x4 = 2,
};

enum AL_EChromaOrder : int32_t {
    AL_C_ORDER_NO_CHROMA = 0,
    AL_C_ORDER_U_V = 1,  // planar
    AL_C_ORDER_V_U = 2,  // planar, V first
    AL_C_ORDER_SEMIPLANAR = 3,
    AL_C_ORDER_PACKED = 4,  // luma and chroma interleaved in one plane
};

enum AL_ESamplePackMode : int32_t {
    AL_SAMPLE_PACK_MODE_BYTE = 0,    // 8 bits per sample
    AL_SAMPLE_PACK_MODE_WORD = 1,    // 16 bits per sample
    AL_SAMPLE_PACK_MODE_PACKED = 2,  // three 10-bit samples per 32-bit word
};

// 32 bytes: chroma mode first, bit depth as a byte at offset 8.
struct AL_TPicFormat {
    AL_EChromaMode eChromaMode;
    int32_t eAlphaMode;
    uint8_t uBitDepth;
    uint8_t pad[3];
    AL_EFbStorageMode eStorageMode;
    AL_EChromaOrder eChromaOrder;
    bool bCompressed;
    bool bMSB;
    uint8_t pad2[2];
    int32_t eComponentOrder;
    AL_ESamplePackMode eSamplePackMode;
};
static_assert(sizeof(AL_TPicFormat) == 32, "picture format record is 32 bytes");

// False when the FourCC is unknown (the format is left unchanged).
bool AL_GetPicFormat(TFourCC fourcc, AL_TPicFormat* format);
// 0 when no FourCC stores this format.
TFourCC AL_GetFourCC(AL_TPicFormat format);
// The encoder's own source format for a chroma mode, bit depth and storage mode.
AL_TPicFormat AL_EncGetSrcPicFormat(AL_EChromaMode chroma, uint8_t bit_depth,
                                    AL_EFbStorageMode storage);

bool AL_IsCompressed(TFourCC fourcc);
bool AL_IsTiled(TFourCC fourcc);
bool AL_IsSemiPlanar(TFourCC fourcc);
AL_EChromaMode AL_GetChromaModeOfFourCC(TFourCC fourcc);
uint8_t AL_GetBitDepth(TFourCC fourcc);
// Two FourCCs the encoder reads the same way (same bytes, other name: I420 and IYUV).
bool AL_AreCompatible(TFourCC a, TFourCC b);

// Smallest luma pitch in bytes for a width (rows of tiles for tiled formats), a multiple of 32.
int AL_EncGetMinPitch(int width, TFourCC fourcc);
// Chroma pitch that goes with a luma pitch; 0 when the format has no separate chroma plane.
int AL_GetChromaPitch(TFourCC fourcc, int luma_pitch);

// Planes in the kit's order (luma first).
std::vector<AL_EPlaneId> AL_Plane_GetBufferPixelPlanes(TFourCC fourcc);
// Bytes of one plane of a picture of `height` rows with pitch `pitch`.
int AL_GetPlaneSize(TFourCC fourcc, AL_EPlaneId plane, int height, int pitch);

// Largest access unit the encoder can produce for a picture (bytes, a multiple of 32).
int AL_GetMaxNalSize(AL_TDimension dim, AL_EChromaMode chroma, int bit_depth);
// The smaller limit that the XAVC levels allow.
int AL_GetMitigatedMaxNalSize(AL_TDimension dim, AL_EChromaMode chroma, int bit_depth);
// Size of an external QP-table buffer: 64 bytes of header, then one byte per block rounded up to
// 128. Blocks are 16x16 for AVC and 2^log2_cu_size for HEVC.
int AL_GetAllocSizeEP2(AL_TDimension dim, bool hevc, int log2_cu_size);

// ---- pixel-map buffers ----

// A buffer with the pixel-map meta-data of `dim` and `fourcc` and one chunk holding the planes
// at their smallest pitch; chroma starts right behind luma. Null when memory is short.
AL_TBuffer* AL_PixMapBuffer_Create_And_Allocate(AL_TAllocator* allocator,
                                                PFN_RefCount_CallBack callback, AL_TDimension dim,
                                                TFourCC fourcc, const char* name);
AL_TDimension AL_PixMapBuffer_GetDimension(const AL_TBuffer* buffer);
bool AL_PixMapBuffer_SetDimension(AL_TBuffer* buffer, AL_TDimension dim);
TFourCC AL_PixMapBuffer_GetFourCC(const AL_TBuffer* buffer);
int AL_PixMapBuffer_GetPlanePitch(const AL_TBuffer* buffer, AL_EPlaneId plane);
int AL_PixMapBuffer_GetPlaneOffset(const AL_TBuffer* buffer, AL_EPlaneId plane);
uint8_t* AL_PixMapBuffer_GetPlaneAddress(const AL_TBuffer* buffer, AL_EPlaneId plane);
AL_PADDR AL_PixMapBuffer_GetPlanePhysicalAddress(const AL_TBuffer* buffer, AL_EPlaneId plane);
