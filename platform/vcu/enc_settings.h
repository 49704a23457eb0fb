// Channel settings of the hardware encoder as the codec kit holds them: enumerations, flag words,
// the settings record, its defaults and its validity check. Layout is ours; only the values and
// meanings matter to the code that fills the record.
#pragma once

#include <cstdint>
#include <cstdio>

// Profiles: the top byte is 1 for HEVC profiles and 0 for AVC profiles.
enum AL_EProfile : uint32_t {
    AL_PROFILE_HEVC_MONO12 = 0x019C8004,
    AL_PROFILE_HEVC_MONO10 = 0x01DC8004,
    AL_PROFILE_HEVC_MONO = 0x01FC8004,
    AL_PROFILE_HEVC_MAIN_422_10_INTRA = 0x01D20004,
    AL_PROFILE_HEVC_MAIN_422_10 = 0x01D08004,
    AL_PROFILE_HEVC_MAIN_422_12 = 0x01908004,
    AL_PROFILE_HEVC_MAIN_422 = 0x01F08004,
    AL_PROFILE_HEVC_MAIN_INTRA = 0x01FA0004,
    AL_PROFILE_HEVC_MAIN_STILL = 0x01000003,
    AL_PROFILE_HEVC_MAIN10_INTRA = 0x01DA0004,
    AL_PROFILE_HEVC_MAIN10 = 0x01000002,
    AL_PROFILE_HEVC_MAIN12 = 0x01988004,
    AL_PROFILE_HEVC_MAIN = 0x01000001,
    AL_PROFILE_AVC_BASELINE = 0x242,
    AL_PROFILE_AVC_C_BASELINE = 0x242,
    AL_PROFILE_AVC_MAIN = 0x4D,
    AL_PROFILE_AVC_HIGH10_INTRA = 0x86E,
    AL_PROFILE_AVC_HIGH10 = 0x6E,
    AL_PROFILE_AVC_HIGH_422_INTRA = 0x87A,
    AL_PROFILE_AVC_HIGH_422 = 0x7A,
    AL_PROFILE_AVC_HIGH_INTRA = 0x864,
    AL_PROFILE_AVC_HIGH = 0x64,
    AL_PROFILE_AVC_C_HIGH = 0x3064,
    AL_PROFILE_AVC_PROG_HIGH = 0x1064,
    AL_PROFILE_XAVC_HIGH10_INTRA_CBG = 0x10086E,
    AL_PROFILE_XAVC_HIGH10_INTRA_VBR = 0x30086E,
    AL_PROFILE_XAVC_HIGH_422_INTRA_CBG = 0x10087A,
    AL_PROFILE_XAVC_HIGH_422_INTRA_VBR = 0x30087A,
    AL_PROFILE_XAVC_LONG_GOP_MAIN_MP4 = 0x10004D,
    AL_PROFILE_XAVC_LONG_GOP_HIGH_MP4 = 0x100064,
    AL_PROFILE_XAVC_LONG_GOP_HIGH_MXF = 0x500064,
    AL_PROFILE_XAVC_LONG_GOP_HIGH_422_MXF = 0x50007A,
};

inline bool AL_IsHevc(uint32_t profile) {
    return (profile >> 24) == 1;
}
inline bool AL_IsAvc(uint32_t profile) {
    return (profile >> 24) == 0;
}

enum AL_EChromaMode : uint32_t {
    AL_CHROMA_MONO = 0,
    AL_CHROMA_4_0_0 = 0,
    AL_CHROMA_4_2_0 = 1,
    AL_CHROMA_4_2_2 = 2,
    AL_CHROMA_4_4_4 = 3,
};

// Picture format word: bits 0-3 luma bit depth, 4-7 chroma bit depth, 8-11 chroma mode.
inline uint32_t AL_GetLumaBitDepth(uint32_t fmt) {
    return fmt & 0xF;
}
inline uint32_t AL_GetChromaBitDepth(uint32_t fmt) {
    return (fmt >> 4) & 0xF;
}
inline uint32_t AL_GetChromaMode(uint32_t fmt) {
    return (fmt >> 8) & 0xF;
}
inline uint32_t AL_SetChromaMode(uint32_t fmt, uint32_t mode) {
    return (fmt & ~0xF00u) | ((mode & 0xF) << 8);
}
inline uint32_t AL_SetBitDepths(uint32_t fmt, uint32_t depth) {
    return (fmt & ~0xFFu) | ((depth & 0xF) * 0x11);
}

enum AL_ERateCtrlMode : int32_t {
    AL_RC_CONST_QP = 0,
    AL_RC_CBR = 1,
    AL_RC_VBR = 2,
    AL_RC_LOW_LATENCY = 3,
    AL_RC_CAPPED_VBR = 4,
    AL_RC_PLUGIN = 64,
};

// Flag word of rate-control options.
enum AL_ERateCtrlOption : uint32_t {
    AL_RC_OPT_NONE = 0,
    AL_RC_OPT_SCN_CHG_RES = 1,
    AL_RC_OPT_ENABLE_SKIP = 8,
    AL_RC_OPT_SC_PREVENTION = 16,
};

enum AL_EGopCtrlMode : int32_t {
    AL_GOP_MODE_DEFAULT = 2,
    AL_GOP_MODE_DEFAULT_B = 3,
    AL_GOP_MODE_PYRAMIDAL = 4,
    AL_GOP_MODE_PYRAMIDAL_B = 5,
    AL_GOP_MODE_LOW_DELAY_P = 8,
    AL_GOP_MODE_LOW_DELAY_B = 9,
    AL_GOP_MODE_ADAPTIVE = 16,
    AL_GOP_FLAG_DEFAULT = 2,
    AL_GOP_FLAG_PYRAMIDAL = 4,
    AL_GOP_FLAG_LOW_DELAY = 8,
};

enum AL_EGdrMode : int32_t {
    AL_GDR_OFF = 0,
    AL_GDR_VERTICAL = 2,
    AL_GDR_HORIZONTAL = 3,
};

enum AL_EAspectRatio : int32_t {
    AL_ASPECT_RATIO_AUTO = 0,
    AL_ASPECT_RATIO_1_1 = 1,
    AL_ASPECT_RATIO_4_3 = 2,
    AL_ASPECT_RATIO_16_9 = 3,
    AL_ASPECT_RATIO_NONE = 4,
};

enum AL_EColourDescription : int32_t {
    AL_COLOUR_DESC_RESERVED = 0,
    AL_COLOUR_DESC_UNSPECIFIED = 1,
    AL_COLOUR_DESC_BT_470_NTSC = 2,
    AL_COLOUR_DESC_BT_601_NTSC = 3,
    AL_COLOUR_DESC_BT_601_PAL = 4,
    AL_COLOUR_DESC_BT_709 = 5,
    AL_COLOUR_DESC_BT_2020 = 6,
    AL_COLOUR_DESC_SMPTE_240M = 8,
    AL_COLOUR_DESC_SMPTE_ST_428 = 9,
    AL_COLOUR_DESC_SMPTE_RP_431 = 10,
    AL_COLOUR_DESC_SMPTE_EG_432 = 11,
    AL_COLOUR_DESC_EBU_3213 = 12,
    AL_COLOUR_DESC_GENERIC_FILM = 13,
};

enum AL_ETransferCharacteristics : int32_t {
    AL_TRANSFER_BT_709 = 1,
    AL_TRANSFER_UNSPECIFIED = 2,
    AL_TRANSFER_BT_470_SYSTEM_M = 4,
    AL_TRANSFER_BT_470_SYSTEM_B = 5,
    AL_TRANSFER_BT_601 = 6,
    AL_TRANSFER_SMPTE_240M = 7,
    AL_TRANSFER_LINEAR = 8,
    AL_TRANSFER_LOG = 9,
    AL_TRANSFER_LOG_EXTENDED = 10,
    AL_TRANSFER_IEC_61966_2_4 = 11,
    AL_TRANSFER_BT_1361 = 12,
    AL_TRANSFER_IEC_61966_2_1 = 13,
    AL_TRANSFER_BT_2020_10B = 14,
    AL_TRANSFER_BT_2020_12B = 15,
    AL_TRANSFER_BT_2100_PQ = 16,
    AL_TRANSFER_SMPTE_428 = 17,
    AL_TRANSFER_BT_2100_HLG = 18,
};

enum AL_EColourMatrixCoefficients : int32_t {
    AL_COLOUR_MAT_GBR = 0,
    AL_COLOUR_MAT_BT_709 = 1,
    AL_COLOUR_MAT_UNSPECIFIED = 2,
    AL_COLOUR_MAT_USFCC_CFR = 4,
    AL_COLOUR_MAT_BT_601_625 = 5,
    AL_COLOUR_MAT_BT_601_525 = 6,
    AL_COLOUR_MAT_BT_SMPTE_240M = 7,
    AL_COLOUR_MAT_BT_YCGCO = 8,
    AL_COLOUR_MAT_BT_2100_YCBCR = 9,
    AL_COLOUR_MAT_BT_2020_CLS = 10,
    AL_COLOUR_MAT_SMPTE_2085 = 11,
    AL_COLOUR_MAT_CHROMA_DERIVED_NCLS = 12,
    AL_COLOUR_MAT_CHROMA_DERIVED_CLS = 13,
    AL_COLOUR_MAT_BT_2100_ICTCP = 14,
};

enum AL_EStartCodeBytesAlignedMode : int32_t {
    AL_START_CODE_AUTO = 0,
    AL_START_CODE_3_BYTES = 1,
    AL_START_CODE_4_BYTES = 2,
};

enum AL_ESeiFlag : uint32_t {
    AL_SEI_NONE = 0,
    AL_SEI_BP = 1,
    AL_SEI_PT = 2,
    AL_SEI_RP = 4,
    AL_SEI_MDCV = 8,
    AL_SEI_CLL = 16,
    AL_SEI_ATC = 32,
    AL_SEI_ST2094_10 = 64,
    AL_SEI_ST2094_40 = 128,
    AL_SEI_ALL = 0xFFFFFFFF,
};

enum AL_EFillerCtrlMode : int32_t {
    AL_FILLER_DISABLE = 0,
    AL_FILLER_ENC = 1,
    AL_FILLER_APP = 2,
};

enum AL_EScalingList : int32_t {
    AL_SCL_FLAT = 0,
    AL_SCL_DEFAULT = 1,
    AL_SCL_CUSTOM = 2,
    AL_SCL_RANDOM = 3,
};

enum AL_ELdaCtrlMode : int32_t {
    AL_LDA_DEFAULT = 0,
    AL_LDA_DYNAMIC = 2,
    AL_LDA_AUTO = 3,
    AL_LDA_LOAD = 0x80,
};

enum AL_EEntropyMode : int32_t {
    AL_MODE_CAVLC = 0,
    AL_MODE_CABAC = 1,
};

enum AL_EVideoMode : int32_t {
    AL_VM_PROGRESSIVE = 0,
    AL_VM_INTERLACED_TOP = 1,
    AL_VM_INTERLACED_BOTTOM = 2,
};

enum AL_ERateCtrlStatMode : int32_t {
    AL_RATECTRL_STAT_MODE_NONE = 0,
    AL_RATECTRL_STAT_MODE_STATS = 1,
    AL_RATECTRL_STAT_MODE_MOTION_VECTORS = 2,
};

// Flag word of coding tools.
enum AL_EChEncTool : uint32_t {
    AL_OPT_NONE = 0,
    AL_OPT_WPP = 1,
    AL_OPT_LF = 4,
    AL_OPT_LF_X_SLICE = 8,
    AL_OPT_LF_X_TILE = 16,
    AL_OPT_CONST_INTRA_PRED = 64,
};

// Flag word of channel encoding options.
enum AL_EChEncOption : uint32_t {
    AL_OPT_ENC_NONE = 0,
    AL_OPT_FORCE_REC = 0x40,  // the encoder hands out its reconstructed pictures
    AL_OPT_LOWLAT_SYNC = 256,
    AL_OPT_RDO_COST_MODE = 0x40000,
};

// Automatic QP and QP-table modes derived from the QP control word.
enum AL_EQpCtrlMode : int32_t {
    AL_QP_CTRL_NONE = 0,
    AL_QP_CTRL_AUTO = 1,
    AL_QP_CTRL_ADAPTIVE_AUTO = 2,
};
enum AL_EQpTableMode : int32_t {
    AL_QP_TABLE_NONE = 0,
    AL_QP_TABLE_RELATIVE = 1,
    AL_QP_TABLE_ABSOLUTE = 2,
};

// Per-type arrays of the rate control are ordered B, P, I.
enum { AL_SLICE_B = 0, AL_SLICE_P = 1, AL_SLICE_I = 2 };

struct AL_TRCParam {
    AL_ERateCtrlMode mode;
    uint32_t initial_removal_delay;  // 90 kHz ticks
    uint32_t cpb_size;               // 90 kHz ticks
    uint16_t frame_rate;
    uint16_t clock_ratio;
    uint32_t target_bit_rate;  // bit/s
    uint32_t max_bit_rate;     // bit/s
    uint32_t max_consecutive_skip;
    int16_t initial_qp;
    int16_t min_qp[3];
    int16_t max_qp[3];
    int16_t ip_delta;
    int16_t pb_delta;
    bool use_golden_ref;
    AL_ERateCtrlOption options;
    uint16_t max_psnr;             // hundredths of dB
    uint32_t max_picture_size[3];  // bits, 0 = no limit
};

namespace vcu {
// One picture period in microseconds of a rate of frame_rate * 1000 / clock_ratio pictures per
// second (the rate control's form); 0 when either is 0.
int64_t picture_period_us(uint32_t frame_rate, uint32_t clock_ratio);
}  // namespace vcu

struct AL_TGopParam {
    AL_EGopCtrlMode mode;
    uint16_t length;
    uint8_t num_b;
    uint32_t freq_idr;
    bool enable_lt;
    bool write_avc_header_svc;
    uint32_t freq_lt;
    AL_EGdrMode gdr_mode;
    int32_t freq_rp;
    int8_t temp_dqp[4];
};

struct AL_TCropWindow {
    bool enable;
    uint16_t width;
    uint16_t height;
    uint16_t pos_x;
    uint16_t pos_y;
};

struct AL_TEncChanParam {
    uint16_t width;  // encoded size
    uint16_t height;
    uint16_t src_width;  // size of the source pictures; 0: the encoded size
    uint16_t src_height;
    uint8_t log2_max_cu_size;  // 0: the codec's own (16x16 AVC, 32x32 HEVC)
    AL_EProfile profile;
    uint8_t level;  // level x 10
    uint8_t tier;
    uint32_t pic_format;
    uint16_t num_slices;
    uint16_t slice_size;
    bool dependent_slice;
    bool subframe_latency;
    bool uniform_slice_type;
    bool l2p_reduced_range;
    bool force_pps_id_to_zero;
    AL_EStartCodeBytesAlignedMode start_code;
    AL_ESeiFlag sei_flags;
    bool enable_aud;
    AL_EFillerCtrlMode filler_mode;
    AL_EEntropyMode entropy_mode;
    uint8_t cabac_init;
    int8_t beta_offset;
    int8_t tc_offset;
    int8_t pic_cb_qp_offset;
    int8_t pic_cr_qp_offset;
    int8_t slice_cb_qp_offset;
    int8_t slice_cr_qp_offset;
    uint8_t cu_qp_delta_depth;
    AL_EChEncTool enc_tools;
    AL_EChEncOption enc_options;
    uint8_t num_core;  // 0 = automatic
    AL_EVideoMode video_mode;
    AL_TCropWindow src_crop;
    AL_TCropWindow out_crop;  // enable unused
    AL_EQpCtrlMode auto_qp_mode;
    AL_EQpTableMode qp_table_mode;
    AL_ELdaCtrlMode lda_mode;
    int32_t lda_factors[6];  // in 256ths: I, P, B of temporal layers 1 to 4
    AL_TRCParam rc;
    AL_TGopParam gop;
};

struct AL_TEncSettings {
    AL_TEncChanParam chan;
    int32_t cache_level2;
    AL_EAspectRatio aspect_ratio;
    AL_EColourDescription colour_description;
    AL_ETransferCharacteristics transfer_characteristics;
    AL_EColourMatrixCoefficients colour_matrix;
    bool full_range;
    AL_EScalingList scaling_list;
    uint8_t scaling_matrices[4][6][64];  // sizes 4x4, 8x8, 16x16, 32x32; six slots each
    uint8_t scaling_present[4][6];
    uint8_t dc_coeffs[8];
    uint8_t dc_present;
    // Context of the rate-control plug-in (rate-control mode 64), from the DMA allocator.
    uint32_t rc_plugin_dma_size;
    void* rc_plugin_dma_context;
};

// Fills every field with the kit's defaults.
void AL_Settings_SetDefaults(AL_TEncSettings* settings);

// Checks one layer of settings; writes one line per problem to `out` (may be null) and answers
// the number of problems found. Values the settings language stored unchecked are refused here.
int AL_Settings_CheckValidity(const AL_TEncSettings* settings, const AL_TEncChanParam* chan,
                              FILE* out);
