// Settings completion and coherency, picture-format facts and error texts.
#include <gtest/gtest.h>

#include "platform/vcu/kit_errors.h"
#include "platform/vcu/kit_picformat.h"
#include "platform/vcu/kit_settings.h"

namespace {

// Builds constant bit rate AVC High settings on top of the kit's defaults. The narrowing casts
// assume values that fit the 16-bit and 8-bit fields.
AL_TEncSettings avc_settings(int w, int h, int fps, uint32_t bitrate, int level) {
    AL_TEncSettings s;
    AL_Settings_SetDefaults(&s);
    s.chan.profile = AL_PROFILE_AVC_HIGH;
    s.chan.width = static_cast<uint16_t>(w);
    s.chan.height = static_cast<uint16_t>(h);
    s.chan.rc.mode = AL_RC_CBR;
    s.chan.rc.frame_rate = static_cast<uint16_t>(fps);
    s.chan.rc.target_bit_rate = bitrate;
    s.chan.rc.max_bit_rate = bitrate;
    s.chan.level = static_cast<uint8_t>(level);
    return s;
}

TEST(Settings, DefaultParamFillsThePerTypeQpLimits) {
    AL_TEncSettings s;
    AL_Settings_SetDefaults(&s);
    // Set before the defaults are filled in, so the test can tell a value that is kept (20) from
    // one that is filled.
    s.chan.rc.min_qp[AL_SLICE_P] = 20;
    AL_Settings_SetDefaultParam(&s);
    EXPECT_EQ(s.chan.rc.min_qp[AL_SLICE_I], 0);
    EXPECT_EQ(s.chan.rc.min_qp[AL_SLICE_P], 20);
    EXPECT_EQ(s.chan.rc.max_qp[AL_SLICE_B], 51);
    EXPECT_EQ(s.chan.rc.initial_qp, 30);    // constant QP by default
    EXPECT_EQ(s.chan.log2_max_cu_size, 5);  // HEVC by default
    EXPECT_EQ(s.chan.src_width, s.chan.width);
}

TEST(Settings, CoherencyRaisesATooLowLevelWithAWarning) {
    struct Case {
        int w, h, fps, level, expected_level, corrections;
    };
    // The cases turn on macroblocks per second. 3840x2160 has 240x135 = 32400 macroblocks, or
    // 1944000 a second at 60 fps, which of these levels only 5.2 allows. 1280x720 at 30 fps has
    // 3600 * 30 = 108000, exactly the limit of level 3.1, so a value equal to the limit must pass
    // uncorrected.
    const Case cases[] = {
        {3840, 2160, 60, 50, 52, 1},  // the appliance's programme at "Level=5"
        {1920, 1080, 60, 50, 50, 0},
        {1920, 1080, 60, 40, 42, 1},
        {1280, 720, 30, 31, 31, 0},
    };
    for (const Case& c : cases) {
        // The bit rate is the same in each case, so picture size, frame rate and level are what
        // decide the outcome.
        AL_TEncSettings s = avc_settings(c.w, c.h, c.fps, 16384000, c.level);
        char text[512] = {};
        FILE* out = fmemopen(text, sizeof text, "w");
        EXPECT_EQ(AL_Settings_CheckCoherency(&s, &s.chan, FOURCC('N', 'V', '1', '2'), out),
                  c.corrections)
            << c.w << "x" << c.h;
        // Closing flushes the memory stream; before this the warning may still sit in its buffer
        // and text would look empty.
        fclose(out);
        EXPECT_EQ(s.chan.level, c.expected_level) << c.w << "x" << c.h;
        if (c.corrections) {
            EXPECT_NE(std::string(text).find("Level is too low"), std::string::npos);
        }
    }
}

TEST(Settings, CoherencyFatalCasesAreNegative) {
    AL_TEncSettings s = avc_settings(1920, 1080, 30, 8000000, 40);
    s.chan.pic_format = AL_SetChromaMode(s.chan.pic_format, AL_CHROMA_4_2_2);
    // NV16 is itself a 4:2:2 layout, so the source agrees with the chroma mode and the clash left
    // is with the High profile, which codes 4:2:0. A negative result means the settings cannot be
    // used, while a positive one counts corrections.
    EXPECT_LT(AL_Settings_CheckCoherency(&s, &s.chan, FOURCC('N', 'V', '1', '6'), nullptr), 0);
    AL_TEncSettings tiny = avc_settings(32, 32, 30, 100000, 40);
    EXPECT_LT(AL_Settings_CheckCoherency(&tiny, &tiny.chan, 0, nullptr), 0);
    AL_TEncSettings baseline = avc_settings(640, 480, 30, 1000000, 30);
    baseline.chan.profile = AL_PROFILE_AVC_BASELINE;
    // Baseline has no CABAC, so the check switches the entropy mode to CAVLC and counts that as
    // its one correction.
    EXPECT_EQ(AL_Settings_CheckCoherency(&baseline, &baseline.chan, 0, nullptr), 1);
    EXPECT_EQ(baseline.chan.entropy_mode, AL_MODE_CAVLC);
}

TEST(PicFormat, FourCCFacts) {
    struct Case {
        TFourCC fourcc;
        bool tiled, compressed;
        int pitch_1920;
        int chroma_pitch;
    };
    // Pitches are in bytes. P010 stores a sample in two bytes, so 1920 * 2 = 3840. XV15 packs
    // three 10-bit samples into four bytes, so 1920 / 3 * 4 = 2560. I420 keeps U and V in separate
    // half-width planes, hence 960, while the interleaved chroma of the other formats has the luma
    // pitch.
    const Case cases[] = {
        {FOURCC('N', 'V', '1', '2'), false, false, 1920, 1920},
        {FOURCC('I', '4', '2', '0'), false, false, 1920, 960},
        {FOURCC('P', '0', '1', '0'), false, false, 3840, 3840},
        {FOURCC('X', 'V', '1', '5'), false, false, 2560, 2560},
        {FOURCC('T', '6', '0', '8'), true, false, 7680, 7680},
        {FOURCC('C', '6', '0', '8'), true, true, 7680, 7680},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AL_IsTiled(c.fourcc), c.tiled);
        EXPECT_EQ(AL_IsCompressed(c.fourcc), c.compressed);
        const int pitch = AL_EncGetMinPitch(1920, c.fourcc);
        EXPECT_EQ(pitch, c.pitch_1920);
        EXPECT_EQ(AL_GetChromaPitch(c.fourcc, pitch), c.chroma_pitch);
        AL_TPicFormat f{};
        ASSERT_TRUE(AL_GetPicFormat(c.fourcc, &f));
        EXPECT_EQ(AL_GetFourCC(f), c.fourcc == FOURCC('I', '4', '2', '0') ? c.fourcc : c.fourcc);
    }
    // I420 and IYUV are two codes for the same planar layout; NV12 has the same subsampling but
    // interleaves its chroma, so it does not match.
    EXPECT_TRUE(AL_AreCompatible(FOURCC('I', '4', '2', '0'), FOURCC('I', 'Y', 'U', 'V')));
    EXPECT_FALSE(AL_AreCompatible(FOURCC('I', '4', '2', '0'), FOURCC('N', 'V', '1', '2')));
    EXPECT_EQ(AL_GetFourCC(AL_EncGetSrcPicFormat(AL_CHROMA_4_2_0, 8, AL_FB_RASTER)),
              FOURCC('N', 'V', '1', '2'));
    // An unknown code must be refused without touching the output pointer, which is null here.
    EXPECT_FALSE(AL_GetPicFormat(FOURCC('A', 'B', 'C', 'D'), nullptr));
}

TEST(PicFormat, Sizes) {
    // 64 bytes, then blocks rounded up to 128: 1920x1080 AVC has 120x68 = 8160 blocks.
    EXPECT_EQ(AL_GetAllocSizeEP2({1920, 1080}, false, 4), 64 + 8192);
    // For HEVC the last argument is the log2 of the block size: 32x32 blocks give 60x34 = 2040,
    // rounded up to 128 is 2048.
    EXPECT_EQ(AL_GetAllocSizeEP2({1920, 1080}, true, 5), 64 + 2048);
    const int max = AL_GetMaxNalSize({1920, 1080}, AL_CHROMA_4_2_0, 8);
    // An uncompressed 8-bit 4:2:0 picture takes 1920 * 1080 * 3 / 2 = 3110400 bytes, and the
    // worst-case unit must be larger than that.
    EXPECT_GT(max, 1920 * 1080 * 3 / 2);
    EXPECT_EQ(max % 32, 0);
    EXPECT_LT(AL_GetMitigatedMaxNalSize({1920, 1080}, AL_CHROMA_4_2_0, 8), max);
}

TEST(ErrorTexts, EveryErrorCodeHasAText) {
    EXPECT_STREQ(AL_Codec_ErrorToString(0), "Success");
    EXPECT_STREQ(AL_Codec_ErrorToString(149), "Cannot Open file");
    EXPECT_STREQ(AL_Codec_ErrorToString(150), "Regions Of Interest (ROI) are disabled");
    EXPECT_STREQ(AL_Codec_ErrorToString(151), "Error in QP file data.");
    EXPECT_STREQ(AL_Codec_ErrorToString(152), "Not enough data in the provided QP table.");
    // The sweep goes well past the codes named above, so a code without its own text must still
    // give a non-empty string.
    for (uint32_t code = 128; code < 300; ++code)
        EXPECT_GT(std::string(AL_Codec_ErrorToString(code)).size(), 0u) << code;
}

}  // namespace
