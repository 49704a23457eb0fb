/*
 * Feeds short configuration texts to cfg_parse_text and compares the result in two ways: by the
 * fields left in cfg, and by the text a key prints back from those fields. The fixture holds one
 * configuration and one parser state, which parse() fills and printed() reads, so a check has to
 * run after its parse. Both tests walk a table and restore the default settings before each row.
 * Refused input is compared by its full error message, apart from one division by zero where just
 * the presence of an error counts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "mediacore/encoder/config/cfg_parser.h"
#include "mediacore/encoder/config/cfg_populate.h"
#include "mediacore/tests/support/cfg_test_util.h"

namespace {

// Members are public because the row checks reach them through a CfgSections reference. TEST_F
// bodies belong to a derived class, where C++ rejects protected access through a reference to the
// base.
class CfgSections : public ::testing::Test {
  public:
    // GoogleTest calls this once before a test body, and the tables call it again for each row. It
    // resets cfg but leaves state alone.
    void SetUp() override {
        SetEncoderConfigDefaults(cfg);
        // Set after the defaults, so that they cannot overwrite it.
        cfg.strict_mode = 1;
    }
    void parse(const std::string& text) {
        std::ostringstream sink;
        cfg_parse_text(state, text, cfg, sink, false);
    }
    // Builds a new catalogue on each call and asks the entry for its text, so the result is
    // converted back from the stored field, not copied from the parsed text. The catalogue is
    // indexed by lower-case names, hence cfg_lower.
    std::string printed(Section section, const char* key) {
        ConfigParser p;
        cfg_populate_all(p, cfg, state);
        return p.catalogue.at(section).at(cfg_lower(key)).print();
    }
    ConfigFile cfg;
    CfgParser state;
    AL_TEncChanParam& chan() { return cfg.settings.chan; }
    AL_TRCParam& rc() { return cfg.settings.chan.rc; }
};

struct SectionCase {
    const char* text;
    std::function<void(CfgSections&)> check;
};

// The numbers are chosen to reveal conversions. BitRate = 16K becomes 16 * 1000 and is stored
// times 1000 as 16000000, while 16384 prints unchanged because printing divides that factor out.
// The MaxQuality rows fit 2800 + 100 * value held at 4800: 14 gives 4200, and 50 would give 7800
// but stays at 4800.
TEST_F(CfgSections, StoredAndPrintedValues) {
    const std::vector<SectionCase> cases = {
        {"[GOP]\nGop.FreqIDR = SC_ONLY",
         [](CfgSections& t) { EXPECT_EQ(2147483647u, t.chan().gop.freq_idr); }},
        {"[GOP]\nGop.FreqIDR = DISABLE",
         [](CfgSections& t) {
             // DISABLE is stored as the largest unsigned 32-bit number and SC_ONLY as the largest
             // signed one, so the two stay distinct.
             EXPECT_EQ(4294967295u, t.chan().gop.freq_idr);
             EXPECT_EQ("DISABLE", t.printed(GOP, "Gop.FreqIDR"));
         }},
        {"[GOP]\nGop.GdrMode = GDR_OFF",
         [](CfgSections& t) { EXPECT_EQ("DISABLE", t.printed(GOP, "Gop.GdrMode")); }},
        {"[RATE_CONTROL]\nFrameRate = 29.97",
         [](CfgSections& t) {
             // A fractional rate is kept as a whole rate and a clock ratio: 30 * 1000 / 1001 =
             // 29.970030, so the printed text is not the text that was read.
             EXPECT_EQ(30, t.rc().frame_rate);
             EXPECT_EQ(1001, t.rc().clock_ratio);
             EXPECT_EQ("29.970030", t.printed(RATE_CONTROL, "FrameRate"));
         }},
        {"[RATE_CONTROL]\nFrameRate = 59.94",
         [](CfgSections& t) {
             EXPECT_EQ(60, t.rc().frame_rate);
             EXPECT_EQ(1001, t.rc().clock_ratio);
         }},
        {"[RATE_CONTROL]\nFrameRate = 23.976",
         [](CfgSections& t) {
             EXPECT_EQ(24, t.rc().frame_rate);
             EXPECT_EQ(1001, t.rc().clock_ratio);
         }},
        {"[RATE_CONTROL]\nFrameRate = 60",
         [](CfgSections& t) {
             EXPECT_EQ(60, t.rc().frame_rate);
             EXPECT_EQ(1000, t.rc().clock_ratio);
         }},
        {"[RATE_CONTROL]\nBitRate = 16K",
         [](CfgSections& t) { EXPECT_EQ(16000000u, t.rc().target_bit_rate); }},
        {"[RATE_CONTROL]\nBitRate = 16384",
         [](CfgSections& t) { EXPECT_EQ("16384", t.printed(RATE_CONTROL, "BitRate")); }},
        {"[RATE_CONTROL]\nInitialDelay = 1\nCPBSize = 0.5",
         [](CfgSections& t) {
             // Times are given in seconds and stored as 90000 units per second, so 0.5 becomes
             // 45000.
             EXPECT_EQ(90000u, t.rc().initial_removal_delay);
             EXPECT_EQ("1.000000", t.printed(RATE_CONTROL, "InitialDelay"));
             EXPECT_EQ(45000u, t.rc().cpb_size);
         }},
        {"[RATE_CONTROL]\nMaxQuality = 50",
         [](CfgSections& t) { EXPECT_EQ(4800, t.rc().max_psnr); }},
        {"[RATE_CONTROL]\nMaxQuality = 14",
         [](CfgSections& t) { EXPECT_EQ(4200, t.rc().max_psnr); }},
        {"[RATE_CONTROL]\nMaxQuality = 0",
         [](CfgSections& t) { EXPECT_EQ(2800, t.rc().max_psnr); }},
        {"[RATE_CONTROL]\nMaxQP = 45\nMaxQP.I = 40\nMinQP = AUTO",
         [](CfgSections& t) {
             EXPECT_EQ(40, t.rc().max_qp[AL_SLICE_I]);
             EXPECT_EQ(45, t.rc().max_qp[AL_SLICE_P]);
             EXPECT_EQ(45, t.rc().max_qp[AL_SLICE_B]);
             EXPECT_EQ(-1, t.rc().min_qp[AL_SLICE_P]);
             EXPECT_EQ("", t.printed(RATE_CONTROL, "MaxQP"));
         }},
        {"[RATE_CONTROL]\nMaxPictureSize = 100\nMaxPictureSize.P = DISABLE",
         [](CfgSections& t) {
             // Sizes are given in thousands. The .P line comes second, so its 0 replaces the value
             // from the plain key in that one entry. MaxPictureSizeInBits in the next row stores
             // its number unscaled in the same array.
             EXPECT_EQ(100000u, t.rc().max_picture_size[AL_SLICE_I]);
             EXPECT_EQ(0u, t.rc().max_picture_size[AL_SLICE_P]);
             EXPECT_EQ(100000u, t.rc().max_picture_size[AL_SLICE_B]);
             EXPECT_EQ("DISABLE", t.printed(RATE_CONTROL, "MaxPictureSize.P"));
             EXPECT_EQ("100", t.printed(RATE_CONTROL, "MaxPictureSize.I"));
         }},
        {"[RATE_CONTROL]\nMaxPictureSizeInBits = 5000",
         [](CfgSections& t) { EXPECT_EQ(5000u, t.rc().max_picture_size[AL_SLICE_B]); }},
        {"[RATE_CONTROL]\nEnableSkip = TRUE\nSCPrevention = TRUE",
         [](CfgSections& t) { EXPECT_EQ(24u, static_cast<uint32_t>(t.rc().options)); }},
        {"[SETTINGS]\nLevel = 5",
         [](CfgSections& t) {
             EXPECT_EQ(50, t.chan().level);
             EXPECT_EQ("5.000000", t.printed(SETTINGS, "Level"));
         }},
        {"[SETTINGS]\nLevel = 0.9", [](CfgSections& t) { EXPECT_EQ(9, t.chan().level); }},
        {"[SETTINGS]\nSliceSize = 1500",
         [](CfgSections& t) {
             // The stored size is 95 percent of the given one, 1500 * 95 / 100 = 1425, and
             // printing reverses this.
             EXPECT_EQ(1425, t.chan().slice_size);
             EXPECT_EQ("1500", t.printed(SETTINGS, "SliceSize"));
         }},
        {"[SETTINGS]\nBitDepth = 10\nChromaMode = CHROMA_4_2_2",
         [](CfgSections& t) {
             // The low byte holds the bit depth in each of its 4-bit halves, so 10 gives 0xAA, and
             // 16 is refused in the second table because four bits end at 15. The chroma mode
             // shares the word, so neither key may wipe the other's bits.
             EXPECT_EQ(0xAAu, t.chan().pic_format & 0xFF);
             EXPECT_EQ(AL_CHROMA_4_2_2, AL_GetChromaMode(t.chan().pic_format));
             EXPECT_EQ("10", t.printed(SETTINGS, "BitDepth"));
         }},
        {"[SETTINGS]\nChromaMode = CHROMA_MONO",
         [](CfgSections& t) { EXPECT_EQ("CHROMA_4_0_0", t.printed(SETTINGS, "ChromaMode")); }},
        {"[SETTINGS]\nSliceLat = TRUE\nSubframeLatency = FALSE",
         [](CfgSections& t) { EXPECT_FALSE(t.chan().subframe_latency); }},
        {"[SETTINGS]\nCacheLevel2 = 1400",
         [](CfgSections& t) {
             EXPECT_EQ(1400, t.cfg.settings.cache_level2);
             EXPECT_EQ("unknown", t.printed(SETTINGS, "CacheLevel2"));
         }},
        {"[SETTINGS]\nCacheLevel2 = TRUE",
         [](CfgSections& t) { EXPECT_EQ("ENABLE", t.printed(SETTINGS, "CacheLevel2")); }},
        {"[SETTINGS]\nLoopFilter = DISABLE",
         [](CfgSections& t) {
             // Switching the filter off must leave these two bits set; the exact comparison also
             // fails on any further bit.
             EXPECT_EQ(static_cast<uint32_t>(AL_OPT_LF_X_SLICE | AL_OPT_LF_X_TILE),
                       static_cast<uint32_t>(t.chan().enc_tools));
         }},
        {"[SETTINGS]\nQPCtrlMode = LOAD_QP | RELATIVE_QP",
         [](CfgSections& t) {
             // One key feeds three fields: the combined words are kept raw as 0x8001 and also
             // split into an automatic mode and a table mode. LOAD_QP alone means an absolute
             // table, and adding RELATIVE_QP makes it relative.
             EXPECT_EQ(AL_QP_CTRL_NONE, t.chan().auto_qp_mode);
             EXPECT_EQ(AL_QP_TABLE_RELATIVE, t.chan().qp_table_mode);
             EXPECT_EQ(0x8001, t.cfg.qp_ctrl_mode);
         }},
        {"[SETTINGS]\nQPCtrlMode = LOAD_QP",
         [](CfgSections& t) { EXPECT_EQ(AL_QP_TABLE_ABSOLUTE, t.chan().qp_table_mode); }},
        {"[SETTINGS]\nQPCtrlMode = ROI_QP",
         [](CfgSections& t) { EXPECT_EQ(AL_QP_TABLE_RELATIVE, t.chan().qp_table_mode); }},
        {"[SETTINGS]\nQPCtrlMode = AUTO_QP",
         [](CfgSections& t) {
             EXPECT_EQ(AL_QP_CTRL_AUTO, t.chan().auto_qp_mode);
             EXPECT_EQ(AL_QP_TABLE_NONE, t.chan().qp_table_mode);
         }},
        {"[SETTINGS]\nQPCtrlMode = ADAPTIVE_AUTO_QP",
         [](CfgSections& t) { EXPECT_EQ(AL_QP_CTRL_ADAPTIVE_AUTO, t.chan().auto_qp_mode); }},
        {"[SETTINGS]\nLambdaFactors = 0.20 0.35 0.59 0.60 1 1",
         [](CfgSections& t) {
             // Factors are stored in units of 1/256 with the fraction cut off, not rounded: 0.35 *
             // 256 = 89.6 becomes 89.
             EXPECT_EQ((std::vector<int32_t>{51, 89, 151, 153, 256, 256}),
                       std::vector<int32_t>(t.chan().lda_factors, t.chan().lda_factors + 6));
             // This mark lives in the parser state, not in cfg. Without a new state for each row
             // it would still be set in the rows that follow.
             EXPECT_EQ(1, t.state.lambda_factors_set);
         }},
        // The number 1 is the value that the help names "1".
        {"[SETTINGS]\nTwoPass = 1",
         [](CfgSections& t) {
             EXPECT_EQ(1, t.cfg.two_pass);
             EXPECT_EQ("1", t.printed(SETTINGS, "TwoPass"));
         }},
        {"[SETTINGS]\nTwoPass = 2\nTwoPass = 0",
         [](CfgSections& t) {
             EXPECT_EQ(0, t.cfg.two_pass);
             EXPECT_EQ("DISABLE", t.printed(SETTINGS, "TwoPass"));
         }},
        {"[SETTINGS]\nLookAhead = 8",
         [](CfgSections& t) {
             EXPECT_EQ(8, t.cfg.look_ahead);
             EXPECT_EQ("8", t.printed(SETTINGS, "LookAhead"));
         }},
        {"[SETTINGS]\nSliceSize = 1500\nSliceSize = DISABLE",
         [](CfgSections& t) {
             // A real size comes first, so the 0 must be the work of the second line and cannot be
             // a leftover default.
             EXPECT_EQ(0, t.chan().slice_size);
             EXPECT_EQ("DISABLE", t.printed(SETTINGS, "SliceSize"));
         }},
        {"[SETTINGS]\nLevel = 5.1\nProfile = AVC_HIGH",
         [](CfgSections& t) {
             EXPECT_EQ(51, t.chan().level);
             EXPECT_EQ(AL_PROFILE_AVC_HIGH, t.chan().profile);
         }},
        {"[SETTINGS]\nEnableFillerData = APP",
         [](CfgSections& t) { EXPECT_EQ(AL_FILLER_APP, t.chan().filler_mode); }},
        {"[SETTINGS]\nEnableFillerData = ENC",
         [](CfgSections& t) { EXPECT_EQ("ENABLE", t.printed(SETTINGS, "EnableFillerData")); }},
        // Sections without keys accept their header alone.
        {"[TRACE]\n[HARDWARE]\n[RUN]\nLoop = TRUE",
         [](CfgSections& t) { EXPECT_TRUE(t.cfg.loop); }},
        {"[SETTINGS]\nProfile = AVC_C_BASELINE",
         [](CfgSections& t) { EXPECT_EQ("AVC_BASELINE", t.printed(SETTINGS, "Profile")); }},
        {"[RUN]\nUseBoard = DISABLE",
         [](CfgSections& t) {
             // The field holds 2 for DISABLE and 1 for ENABLE, so testing it against zero does not
             // tell whether the board is off.
             EXPECT_EQ(2, t.cfg.device_mode);
             EXPECT_EQ("DISABLE", t.printed(RUN, "UseBoard"));
         }},
        {"[RUN]\nUseBoard = 7",
         [](CfgSections& t) {
             EXPECT_EQ(1, t.cfg.device_mode);
             EXPECT_EQ("ENABLE", t.printed(RUN, "UseBoard"));
         }},
        {"[RUN]\nInputSleep = 5\nInputSleep = DISABLE",
         [](CfgSections& t) { EXPECT_EQ(0u, t.cfg.input_sleep); }},
        {"[INPUT]\nformat = nv12",
         [](CfgSections& t) { EXPECT_EQ(cfg_fourcc_from_name("nv12"), t.cfg.input_fourcc); }},
        {"[INPUT]\nCropPosX = 64",
         [](CfgSections& t) {
             // A crop position alone does not switch cropping on, while the width in the next row
             // does.
             EXPECT_FALSE(t.chan().src_crop.enable);
             EXPECT_EQ(64, t.chan().src_crop.pos_x);
         }},
        {"[INPUT]\nCropWidth = 1920",
         [](CfgSections& t) {
             EXPECT_TRUE(t.chan().src_crop.enable);
             EXPECT_EQ(1920, t.chan().src_crop.width);
         }},
        {"[OUTPUT]\nFormat = P010",
         [](CfgSections& t) { EXPECT_EQ("P010", t.printed(OUTPUT, "Format")); }},
        {"[OUTPUT]\nDisableBitstreamOutput = TRUE",
         [](CfgSections& t) {
             EXPECT_TRUE(t.cfg.disable_bitstream_output);
             EXPECT_EQ("Stream.bin", t.cfg.bitstream_file);
         }},
    };
    for (const auto& c : cases) {
        SetUp();
        state = CfgParser();
        SCOPED_TRACE(c.text);
        // ASSERT leaves the whole test at the first row that fails to parse, because its check
        // would then read a half-filled cfg.
        ASSERT_EQ("(no error)", cfg_error_of([&] { parse(c.text); }));
        c.check(*this);
    }
}

TEST_F(CfgSections, RefusedValues) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"[SETTINGS]\nBitDepth = 16",
         "while parsing identifier BitDepth: bit depth does not fit in 4 bits"},
        {"[SETTINGS]\nChromaMode = 1",
         "while parsing identifier ChromaMode: Failed to parse enum. Got (1), available values: "
         "CHROMA_4_0_0, CHROMA_4_2_0, CHROMA_4_2_2, CHROMA_MONO,  at (l:2, c:14) on token (1) "
         "parsed as (Integral)"},
        {"[RATE_CONTROL]\nMaxQP = NONE",
         "while parsing identifier MaxQP: Failed to parse enum. Got (NONE), available values: "
         "AUTO,  at (l:2, c:9) on token (NONE) parsed as (Identifier)"},
        {"[SETTINGS]\nLambdaFactors = 1 2 3",
         "while parsing identifier LambdaFactors: Array doesn't fit expected size, require 6 "
         "elements"},
    };
    for (const auto& c : cases) {
        SetUp();
        EXPECT_EQ(c.second, cfg_error_of([&] { parse(c.first); })) << c.first;
    }
    // Starting from the defaults again makes sure that the enable flag seen below was set by this
    // parse.
    SetUp();
    EXPECT_NE("(no error)", cfg_error_of([&] { parse("[INPUT]\nCropWidth = 1/0"); }));
    EXPECT_TRUE(chan().src_crop.enable);  // the enable flag is set before the value is read
}

}  // namespace
