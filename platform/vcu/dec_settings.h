// Decoder settings of the codec kit stand-in: enumerations, the stream settings a preallocation
// gives, the decoder and output settings records with their defaults and their checks. Layout is
// ours; only the values and meanings matter to the code that fills the records.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/vcu/enc_settings.h"
#include "platform/vcu/kit_picformat.h"
#include "platform/vcu/kit_types.h"

enum AL_ECodec : int32_t { AL_CODEC_AVC = 0, AL_CODEC_HEVC = 1, AL_CODEC_INVALID = 5 };
enum AL_EDecUnit : int32_t { AL_AU_UNIT = 0, AL_VCL_NAL_UNIT = 1 };
enum AL_EDpbMode : int32_t { AL_DPB_NORMAL = 0, AL_DPB_NO_REORDERING = 1 };
enum AL_EDecInputMode : int32_t { AL_DEC_UNSPLIT_INPUT = 0, AL_DEC_SPLIT_INPUT = 1 };
enum AL_ESequenceMode : int32_t {
    AL_SM_UNKNOWN = 0,
    AL_SM_PROGRESSIVE = 1,
    AL_SM_INTERLACED = 2,
    AL_SM_MAX_ENUM = 3,
};

struct AL_TPosition {
    int32_t iX;
    int32_t iY;
};

// What the stream is expected to be (preallocation) or was found to be (resolution report).
// A field at 0 (or -1 for the level) is unknown.
struct AL_TStreamSettings {
    AL_TDimension tDim;
    AL_EChromaMode eChroma;
    int32_t iBitDepth;
    int32_t iLevel;
    uint32_t eProfile;  // AL_EProfile value
    AL_ESequenceMode eSequenceMode;
    bool bDecodeIntraOnly;
    int32_t iMaxRef;  // the preallocation text's optional seventh field
};

struct AL_TCropInfo {
    bool bCropping;
    uint32_t uCropOffsetLeft;
    uint32_t uCropOffsetRight;
    uint32_t uCropOffsetTop;
    uint32_t uCropOffsetBottom;
};

struct AL_TDecSettings {
    int32_t iStackSize;      // decoding units in flight
    int32_t iStreamBufSize;  // 0: default
    uint8_t uNumCore;        // 0: automatic
    bool bNonRealtime;
    uint32_t uFrameRate;  // frames per second x 1000, relative to the clock ratio
    uint32_t uClkRatio;   // 1000 or 1001
    AL_ECodec eCodec;
    bool bParallelWPP;
    uint8_t uDDRWidth;
    bool bDisableCache;
    bool bLowLat;
    bool bForceFrameRate;
    uint16_t uConcealMaxFps;
    bool bFrameBufferCompression;
    AL_EFbStorageMode eFBStorageMode;
    AL_EDecUnit eDecUnit;
    AL_EDpbMode eDpbMode;
    AL_TStreamSettings tStream;
    bool bUseIFramesAsSyncPoint;
    bool bUseEarlyCallback;
    AL_TPosition tOutputPosition;
    AL_EDecInputMode eInputMode;
};

// Frame rate 60000 at clock ratio 1000, HEVC, DDR width 32, automatic cores, access-unit
// decoding, normal DPB, stream settings unknown, every flag off, input as a whole stream.
void AL_DecSettings_SetDefaults(AL_TDecSettings* settings);
// Number of invalid fields (each reported on `out` when not null).
int AL_DecSettings_CheckValidity(const AL_TDecSettings* settings, FILE* out);
// Number of fields changed to agree with the others; -1 when they cannot agree.
int AL_DecSettings_CheckCoherency(AL_TDecSettings* settings, FILE* out);

struct AL_TDecOutputSettings {
    bool bCustomFormat;
    AL_TPicFormat tPicFormat;
};
void AL_DecOutputSettings_SetDefaults(AL_TDecOutputSettings* settings);

// Largest access unit the decoder accepts for a stream (bytes).
int AL_GetMaxAuSize(const AL_TStreamSettings& stream);

// The 4:4:4 HEVC profiles only the decoder knows (the codec in the top byte, as for the others).
constexpr uint32_t AL_PROFILE_HEVC_MAIN_444 = 0x01E08004;
constexpr uint32_t AL_PROFILE_HEVC_MAIN_444_10 = 0x01C08004;
constexpr uint32_t AL_PROFILE_HEVC_MAIN_444_12 = 0x01808004;
constexpr uint32_t AL_PROFILE_HEVC_MAIN_444_INTRA = 0x01E20004;
constexpr uint32_t AL_PROFILE_HEVC_MAIN_444_10_INTRA = 0x01C20004;
constexpr uint32_t AL_PROFILE_HEVC_MAIN_444_STILL = 0x01E30004;
