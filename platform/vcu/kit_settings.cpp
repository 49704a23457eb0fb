/*
 * Completes encoder settings, finds the smallest level that holds a stream, and checks that
 * profile, format, size and rates fit together. The default pass replaces zero or negative "unset"
 * values with concrete ones; the coherency pass then rejects what cannot be encoded and adjusts
 * the rest in place. The level search serves as its last step, because it needs the bit rates as
 * they stand after the adjustments.
 */
#include "platform/vcu/kit_settings.h"

#include <algorithm>

#include "platform/vcu/kit_picformat.h"

namespace {

struct LevelLimits {
    int level;           // x10
    uint64_t max_frame;  // luma samples per picture
    uint64_t max_rate;   // luma samples per second
    uint64_t max_kbits;  // main profile / main tier bit rate
};

// AVC limits converted from macroblocks to luma samples.
constexpr LevelLimits kAvcLevels[] = {
    {10, 99 * 256, 1485 * 256, 64},
    {11, 396 * 256, 3000 * 256, 192},
    {12, 396 * 256, 6000 * 256, 384},
    {13, 396 * 256, 11880 * 256, 768},
    {20, 396 * 256, 11880 * 256, 2000},
    {21, 792 * 256, 19800 * 256, 4000},
    {22, 1620 * 256, 20250 * 256, 4000},
    {30, 1620 * 256, 40500 * 256, 10000},
    {31, 3600 * 256, 108000 * 256, 14000},
    {32, 5120 * 256, 216000 * 256, 20000},
    {40, 8192 * 256, 245760 * 256, 20000},
    {41, 8192 * 256, 245760 * 256, 50000},
    {42, 8704 * 256, 522240 * 256, 50000},
    {50, 22080 * 256, 589824 * 256, 135000},
    {51, 36864 * 256, 983040 * 256, 240000},
    {52, 36864 * 256, 2073600 * 256, 240000},
    {60, 139264 * 256, 4177920ull * 256, 240000},
    {61, 139264 * 256, 8355840ull * 256, 480000},
    {62, 139264 * 256, 16711680ull * 256, 800000},
};

constexpr LevelLimits kHevcLevels[] = {
    {10, 36864, 552960, 128},
    {20, 122880, 3686400, 1500},
    {21, 245760, 7372800, 3000},
    {30, 552960, 16588800, 6000},
    {31, 983040, 33177600, 10000},
    {40, 2228224, 66846720, 12000},
    {41, 2228224, 133693440, 20000},
    {50, 8912896, 267386880, 25000},
    {51, 8912896, 534773760, 40000},
    {52, 8912896, 1069547520, 60000},
    {60, 35651584, 1069547520, 60000},
    {61, 35651584, 2139095040, 120000},
    {62, 35651584, 4278190080ull, 240000},
};

// Answers the first row that holds all three values, so the rows must stay in ascending order. For
// example 1920x1080 at 60 pictures per second is 2073600 samples per picture and 124416000 per
// second: AVC level 40 holds the picture but not the rate (62914560), 41 has the same rate limit,
// and 42 (133693440) is the answer if the bit rate fits too.
template <size_t N>
int minimum_level(const LevelLimits (&table)[N], uint64_t frame, uint64_t rate, uint64_t kbits,
                  double bitrate_factor) {
    for (const LevelLimits& l : table)
        if (frame <= l.max_frame && rate <= l.max_rate &&
            kbits <= static_cast<uint64_t>(l.max_kbits * bitrate_factor))
            return l.level;
    return 0;
}

void warn(FILE* out, const char* text) {
    if (out) std::fprintf(out, "!! %s !!\n", text);
}

void fail(FILE* out, const char* text) {
    if (out) std::fprintf(out, "Error: %s\n", text);
}

// The comparisons with <= rely on the chroma constants growing with the amount of chroma. AVC
// profiles are told apart by their low byte alone, HEVC profiles by the whole word.
bool profile_allows_chroma(uint32_t profile, uint32_t chroma) {
    const bool avc = AL_IsAvc(profile);
    const uint32_t id = profile & 0xFF;
    if (avc) {
        if (id == 0x7A) return chroma <= AL_CHROMA_4_2_2;  // High 4:2:2
        if (id == 0x64 || id == 0x6E) return chroma <= AL_CHROMA_4_2_0;
        return chroma == AL_CHROMA_4_2_0;
    }
    if (profile == AL_PROFILE_HEVC_MAIN || profile == AL_PROFILE_HEVC_MAIN10 ||
        profile == AL_PROFILE_HEVC_MAIN_STILL)
        return chroma == AL_CHROMA_4_2_0;
    return chroma <= AL_CHROMA_4_2_2;
}

int profile_max_depth(uint32_t profile) {
    switch (profile) {
        case AL_PROFILE_HEVC_MAIN10:
        case AL_PROFILE_HEVC_MAIN10_INTRA:
        case AL_PROFILE_HEVC_MONO10:
        case AL_PROFILE_HEVC_MAIN_422_10:
        case AL_PROFILE_HEVC_MAIN_422_10_INTRA:
        case AL_PROFILE_AVC_HIGH10:
        case AL_PROFILE_AVC_HIGH10_INTRA:
        case AL_PROFILE_AVC_HIGH_422:
        case AL_PROFILE_AVC_HIGH_422_INTRA:
            return 10;
        case AL_PROFILE_HEVC_MAIN12:
        case AL_PROFILE_HEVC_MONO12:
        case AL_PROFILE_HEVC_MAIN_422_12:
            return 12;
        default:
            // Profiles not listed above: a low byte above 0x64 under a zero top byte, such as 0x6E
            // or 0x7A, counts as 10 bits, and the others as 8.
            return (profile >> 24) == 0 && (profile & 0xFF) > 0x64 ? 10 : 8;
    }
}

}  // namespace

// Only unset values change, except that CBR overwrites the maximum bit rate, so a second call
// changes nothing more.
void AL_Settings_SetDefaultParam(AL_TEncSettings* s) {
    AL_TRCParam& rc = s->chan.rc;
    for (int i = 0; i < 3; ++i) {
        if (rc.min_qp[i] < 0) rc.min_qp[i] = 0;
        if (rc.max_qp[i] < 0) rc.max_qp[i] = 51;
    }
    // Other modes keep a negative initial QP, which leaves the choice open to later stages.
    if (rc.mode == AL_RC_CONST_QP && rc.initial_qp < 0) rc.initial_qp = 30;
    if (rc.mode == AL_RC_CBR) rc.max_bit_rate = rc.target_bit_rate;
    if (rc.ip_delta < 0) rc.ip_delta = -1;  // left to the rate control
    if (s->chan.num_slices == 0) s->chan.num_slices = 1;
    if (s->chan.src_width == 0) s->chan.src_width = s->chan.width;
    if (s->chan.src_height == 0) s->chan.src_height = s->chan.height;
    // The size is a power of two: 4 means 16x16 for AVC and 5 means 32x32 for HEVC, the same block
    // sizes the slice check below counts rows with.
    if (s->chan.log2_max_cu_size == 0) s->chan.log2_max_cu_size = AL_IsAvc(s->chan.profile) ? 4 : 5;
}

int AL_Settings_MinimumLevel(const AL_TEncChanParam* c) {
    const uint64_t frame = uint64_t(c->width) * c->height;
    // Rounds the rate up so that a fractional one is never underrated: 60 with a clock ratio of
    // 1001 is (60000 + 1000) / 1001 = 60, not 59. A zero ratio takes frame_rate as it is and
    // avoids dividing by zero.
    const uint64_t fps =
        c->rc.clock_ratio
            ? (uint64_t(c->rc.frame_rate) * 1000 + c->rc.clock_ratio - 1) / c->rc.clock_ratio
            : c->rc.frame_rate;
    // Constant QP has no bit rate to hold, so 0 passes every row and only size and rate decide the
    // level.
    const uint64_t kbits = c->rc.mode == AL_RC_CONST_QP
                               ? 0
                               : std::max(c->rc.target_bit_rate, c->rc.max_bit_rate) / 1000;
    if (AL_IsAvc(c->profile)) {
        // High profiles may use 1.25 times the bit rate (3 for 10-bit, 4 for 4:2:2).
        const uint32_t id = c->profile & 0xFF;
        const double factor = id == 0x64 ? 1.25 : id == 0x6E ? 3.0 : id == 0x7A ? 4.0 : 1.0;
        return minimum_level(kAvcLevels, frame, frame * fps, kbits, factor);
    }
    const double factor = c->tier ? 4.0 : 1.0;
    return minimum_level(kHevcLevels, frame, frame * fps, kbits, factor);
}

// Checks that end in -1 for chroma, depth and size come before the first adjustment, so those
// failures leave the channel untouched. A failure of the level search at the end keeps the
// adjustments already made.
int AL_Settings_CheckCoherency(AL_TEncSettings* s, AL_TEncChanParam* c, TFourCC fourcc, FILE* out) {
    (void)s;
    int corrections = 0;
    const bool avc = AL_IsAvc(c->profile);
    const uint32_t chroma = AL_GetChromaMode(c->pic_format);
    const int depth = static_cast<int>(AL_GetLumaBitDepth(c->pic_format));

    if (!profile_allows_chroma(c->profile, chroma)) {
        fail(out, "The chroma mode is not allowed by the profile");
        return -1;
    }
    if (depth > profile_max_depth(c->profile)) {
        fail(out, "The bit depth is not allowed by the profile");
        return -1;
    }
    if (fourcc != 0) {
        AL_TPicFormat in{};
        // A fourcc of 0 skips this test, and so does a format AL_GetPicFormat does not know. More
        // chroma in the input than the encoder uses is accepted.
        if (AL_GetPicFormat(fourcc, &in) && in.eChromaMode < chroma) {
            fail(out, "The input format has less chroma than the encoder's chroma mode");
            return -1;
        }
    }
    if (c->width < 64 || c->height < 64) {
        fail(out, "The picture is smaller than 64x64");
        return -1;
    }
    const uint32_t id = c->profile & 0xFF;
    if (avc && id == 0x42 && c->entropy_mode == AL_MODE_CABAC) {
        warn(out, "CABAC is not allowed in the Baseline profile, CAVLC will be used");
        c->entropy_mode = AL_MODE_CAVLC;
        ++corrections;
    }
    if (avc && id == 0x42 && c->gop.num_b > 0) {
        warn(out, "B pictures are not allowed in the Baseline profile, Gop.NumB set to 0");
        c->gop.num_b = 0;
        ++corrections;
    }
    const int lcu = avc ? 16 : 32;
    // A slice holds at least one row of blocks. A height of 1080 gives 68 rows of 16 for AVC and
    // 34 rows of 32 for HEVC; a partial last row counts as a whole one.
    const int rows = (c->height + lcu - 1) / lcu;
    if (c->num_slices > rows) {
        warn(out,
             "The number of slices is larger than the number of LCU rows and will be "
             "adjusted");
        c->num_slices = static_cast<uint16_t>(rows);
        ++corrections;
    }
    // Must come before the level search, which takes the larger of the two rates.
    if (c->rc.mode != AL_RC_CONST_QP && c->rc.max_bit_rate < c->rc.target_bit_rate) {
        warn(out, "The maximum bit rate is below the target bit rate and will be raised");
        c->rc.max_bit_rate = c->rc.target_bit_rate;
        ++corrections;
    }
    const int min_level = AL_Settings_MinimumLevel(c);
    if (min_level == 0) {
        fail(out, "No level holds this picture size, frame rate and bit rate");
        return -1;
    }
    // The level is only ever raised; one above the minimum stays as the caller chose it.
    if (c->level < min_level) {
        warn(out, "The specified Level is too low and will be adjusted");
        c->level = static_cast<uint8_t>(min_level);
        ++corrections;
    }
    return corrections;
}
