// One record of HDR metadata as it travels in SEI messages: mastering display colour volume,
// content light level, alternative transfer characteristics, and the dynamic metadata of
// SMPTE ST 2094-10 and ST 2094-40. Each block has its presence flag. Plain data.
#pragma once

#include <cstdint>

#include "platform/vcu/kit_encoder.h"

struct HDRAlternativeTransferCharacteristics {
    uint32_t preferred_transfer_characteristics = 0;
};

// One entry of the manual adjustment list; ReadST2094_10 demands all seven numbers.
struct HDRManualAdjustment {
    uint16_t target_max_pq = 0;
    uint16_t trim_slope = 0;
    uint16_t trim_offset = 0;
    uint16_t trim_power = 0;
    uint16_t trim_chroma_weight = 0;
    uint16_t trim_saturation_gain = 0;
    // The one signed field: a JSON -1 stays -1 here, while in the uint16_t fields it becomes
    // 65535.
    int16_t ms_weight = 0;
};

constexpr int kHDRMaxManualAdjustments = 16;

struct HDRDynamicMetaST2094_10 {
    uint8_t application_version = 0;
    // Tells whether the four offsets below count; they may hold old values when it is false.
    bool processing_window_flag = false;
    uint16_t active_area_left_offset = 0;
    uint16_t active_area_right_offset = 0;
    uint16_t active_area_top_offset = 0;
    uint16_t active_area_bottom_offset = 0;
    uint16_t min_pq = 0;
    uint16_t max_pq = 0;
    uint16_t avg_pq = 0;
    // Entries from this index on are unused and may be left from an earlier read.
    uint8_t num_manual_adjustments = 0;
    HDRManualAdjustment manual_adjustments[kHDRMaxManualAdjustments];
};

struct HDRProcessingWindow {
    uint16_t upper_left_corner_x = 0;
    uint16_t upper_left_corner_y = 0;
    uint16_t lower_right_corner_x = 0;
    uint16_t lower_right_corner_y = 0;
    uint16_t center_of_ellipse_x = 0;
    uint16_t center_of_ellipse_y = 0;
    uint8_t rotation_angle = 0;
    uint16_t semimajor_axis_internal_ellipse = 0;
    uint16_t semimajor_axis_external_ellipse = 0;
    uint16_t semiminor_axis_external_ellipse = 0;
    uint8_t overlap_process_option = 0;
};

constexpr int kHDRMaxMatrixSize = 25;

// A table with its used size. Rows and columns are filled from index 0, so cells outside num_rows
// and num_cols carry no meaning.
struct HDRPeakLuminance {
    bool present_flag = false;
    uint8_t num_rows = 0;
    uint8_t num_cols = 0;
    uint8_t values[kHDRMaxMatrixSize][kHDRMaxMatrixSize] = {};
};

constexpr int kHDRMaxDistribution = 15;
constexpr int kHDRMaxBezierAnchors = 15;

struct HDRTransform {
    uint32_t maxscl[3] = {};
    uint32_t average_maxrgb = 0;
    // One count for both arrays below, whose entries pair up by index.
    uint8_t num_distribution_maxrgb_percentiles = 0;
    uint8_t distribution_maxrgb_percentages[kHDRMaxDistribution] = {};
    uint32_t distribution_maxrgb_percentiles[kHDRMaxDistribution] = {};
    uint8_t fraction_bright_pixels = 0;
    // Covers the knee point and the anchors, which are written to a file together or not at all.
    bool tone_mapping_flag = false;
    uint16_t knee_point_x = 0;
    uint16_t knee_point_y = 0;
    uint8_t num_bezier_curve_anchors = 0;
    uint16_t bezier_curve_anchors[kHDRMaxBezierAnchors] = {};
    bool color_saturation_mapping_flag = false;
    uint8_t color_saturation_weight = 0;
};

constexpr int kHDRMaxWindows = 3;  // window 0 is the whole picture

struct HDRDynamicMetaST2094_40 {
    uint8_t application_version = 0;
    // Counts the whole picture too: a value of 2 means one used entry in processing_windows and
    // two in transforms.
    uint8_t num_windows = 0;
    HDRProcessingWindow processing_windows[kHDRMaxWindows - 1];  // windows 1 and 2
    uint32_t targeted_system_display_maximum_luminance = 0;
    HDRPeakLuminance targeted_system_display_actual_peak_luminance;
    HDRPeakLuminance mastering_display_actual_peak_luminance;
    // Indexed by window number without a shift, unlike processing_windows.
    HDRTransform transforms[kHDRMaxWindows];
};

// The record that the file readers fill and the writer takes. A flag must be true before its block
// is used, as the readers reset the flags but not the blocks.
struct HDRSEIs {
    bool bHasMDCV = false;
    AL_TMasteringDisplayColourVolume tMDCV{};
    bool bHasCLL = false;
    AL_TContentLightLevel tCLL{};
    bool bHasATC = false;
    HDRAlternativeTransferCharacteristics tATC;
    bool bHasST2094_10 = false;
    HDRDynamicMetaST2094_10 tST2094_10;
    bool bHasST2094_40 = false;
    HDRDynamicMetaST2094_40 tST2094_40;
};

// The blocks the kit's encoder sends (mastering display and content light level).
inline AL_THDRSEIs ToKitHDRSEIs(const HDRSEIs& h) {
    // Value-initialised, so a kit field not assigned below is zero. The alternative transfer and
    // dynamic metadata blocks are not passed on.
    AL_THDRSEIs k{};
    k.bHasMDCV = h.bHasMDCV;
    k.tMDCV = h.tMDCV;
    k.bHasCLL = h.bHasCLL;
    k.tCLL = h.tCLL;
    return k;
}
