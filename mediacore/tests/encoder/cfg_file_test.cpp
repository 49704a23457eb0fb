/*
 * Checks the reading of whole configuration files, from opening the file to the finished settings.
 * Each test writes a text into a temporary folder, and read passes its path to cfg_parse_file,
 * which fills cfg, checks the GOP settings against each other and then replaces a leading "@" in
 * file names by the folder of the file. Parse errors stop the work in strict mode only, whereas a
 * file that cannot be opened or a failed GOP check is an error in both modes. The last test reads
 * the text that vcu_config_text produces and compares the resulting encoder settings field by
 * field.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "mediacore/encoder/config/cfg_file.h"
#include "mediacore/encoder/config/cfg_values.h"
#include "mediacore/encoder/vcu_config.h"
#include "mediacore/tests/support/cfg_test_util.h"
#include "platform/testing/sandbox.h"

namespace {

class CfgReadFile : public ::testing::Test {
  protected:
    // The parser only changes what the file mentions, so the remaining fields need their defaults
    // before a read.
    void SetUp() override { SetEncoderConfigDefaults(cfg); }
    // Returns the error message, or "(no error)" when nothing was thrown. It resets neither cfg
    // nor state, so a test that reads several files has to restore the defaults itself.
    std::string read(const std::string& path, bool strict = true) {
        cfg.strict_mode = strict ? 1 : 0;
        return cfg_error_of([&] { cfg_parse_file(state, path, cfg, sink, false); });
    }
    std::string write(const std::string& name, const std::string& text) {
        return dir.write(name, text);
    }

    testing_support::TempDir dir;
    // Shared by all reads of one test, as are the parser state and the sink below.
    ConfigFile cfg;
    CfgParser state;
    std::ostringstream sink;
};

TEST_F(CfgReadFile, MissingFileFailsStrictAndPermissive) {
    // The folder exists but the file was not created. Permissive mode does not soften this error,
    // because there is nothing to read on from.
    const std::string path = dir.path() + "/absent.cfg";
    EXPECT_EQ("Failed to open " + path, read(path, true));
    EXPECT_EQ("Failed to open " + path, read(path, false));
    EXPECT_EQ("Failed to open " + path, cfg_error_of([&] { read_text_file(path); }));
}

TEST_F(CfgReadFile, ReadsBytesAsTheyAre) {
    // The length is given explicitly because the text contains a zero byte; without it the string
    // would end after four characters. The carriage return must survive too, so the file has to be
    // read in binary form.
    const std::string text("a\r\nb\0c", 6);
    EXPECT_EQ(text, read_text_file(write("raw.bin", text)));
    EXPECT_EQ("", read_text_file(write("empty.cfg", "")));
}

// The lines to place in the GOP section and the message expected from the read.
struct CoherenceCase {
    const char* gop;
    const char* message;
};

TEST_F(CfgReadFile, CoherenceChecks) {
    // GDR needs a low delay mode and a nonzero Gop.FreqRP; the third row leaves FreqRP at its
    // default and passes. For the combined default and pyramidal mode Gop.NumB = 2 is refused and
    // 0 accepted, while the pyramidal mode alone takes 3.
    const std::vector<CoherenceCase> cases = {
        {"GopCtrlMode = LOW_DELAY_P\nGop.GdrMode = GDR_VERTICAL\nGop.FreqRP = 0\n",
         "Gop.FreqRP must be set for GDR mode"},
        {"GopCtrlMode = LOW_DELAY_B\nGop.GdrMode = GDR_HORIZONTAL\nGop.FreqRP = 0\n",
         "Gop.FreqRP must be set for GDR mode"},
        {"GopCtrlMode = LOW_DELAY_P\nGop.GdrMode = GDR_VERTICAL\n", "(no error)"},
        {"GopCtrlMode = DEFAULT_GOP\nGop.GdrMode = GDR_HORIZONTAL\n",
         "GDR mode is not supported only in mode low delay or hierarchical P"},
        {"GopCtrlMode = ADAPTIVE_GOP\nGop.GdrMode = GDR_VERTICAL\n",
         "GDR mode is not supported only in mode low delay or hierarchical P"},
        {"GopCtrlMode = PYRAMIDAL_GOP\nGop.GdrMode = GDR_VERTICAL\n",
         "GDR mode is not supported only in mode low delay or hierarchical P"},
        {"GopCtrlMode = DEFAULT_GOP|PYRAMIDAL_GOP\nGop.NumB = 2\n",
         "Unsupported Gop.NumB value in this gop mode"},
        {"GopCtrlMode = DEFAULT_GOP|PYRAMIDAL_GOP\nGop.NumB = 0\n", "(no error)"},
        {"GopCtrlMode = PYRAMIDAL_GOP\nGop.NumB = 3\n", "(no error)"},
        {"GopCtrlMode = DEFAULT_GOP\nGop.GdrMode = GDR_OFF\n", "(no error)"},
    };
    for (bool strict : {true, false}) {
        for (const auto& c : cases) {
            // The previous case left its GOP values in cfg, and a row that omits a key relies on
            // the default.
            SetEncoderConfigDefaults(cfg);
            const std::string path =
                write("gop.cfg", std::string("[GOP]\n") + c.gop + "[INPUT]\nYUVFile = @/in.yuv\n");
            EXPECT_EQ(c.message, read(path, strict)) << c.gop;
            // A failed check leaves the names unrewritten.
            if (std::string(c.message) != "(no error)") {
                // The mark is still there because the checks run before the rewriting, and an
                // error in them ends the read.
                EXPECT_EQ("@/in.yuv", cfg.yuv_file);
            }
        }
    }
}

TEST_F(CfgReadFile, SettingsFolder) {
    // The name is cut at the last slash or backslash, and earlier separators stay as they are.
    // Without a separator the folder is "."; for a file in the root it is empty, so that "@/x"
    // becomes "/x" and not "//x".
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"/tmp/encode_0.cfg", "/tmp"}, {"encode_0.cfg", "."},
        {"cfg\\enc.cfg", "cfg"},       {"/enc.cfg", ""},
        {"a/b\\c/d.cfg", "a/b\\c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, cfg_settings_folder(c.first)) << c.first;
}

TEST_F(CfgReadFile, FolderMark) {
    // The mark counts only as the first character, followed by a separator or by the end of the
    // name. "@x/in.yuv" is therefore an ordinary name, and the separator after the mark is kept as
    // written.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"@/in.yuv", "/tmp/in.yuv"},
        {"@", "/tmp"},
        {"@\\in.yuv", "/tmp\\in.yuv"},
        {"@x/in.yuv", "@x/in.yuv"},
        {"a/@/b", "a/@/b"},
        {"in.yuv", "in.yuv"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string name = c.first;
        cfg_resolve_folder_mark(name, "/tmp");
        EXPECT_EQ(c.second, name) << c.first;
    }
}

TEST_F(CfgReadFile, RewritesEveryFileNameButMapAndScalingList) {
    // The file below does not mention this key. It is rewritten all the same, since the rewriting
    // goes over the fields of cfg and not over the keys just read.
    cfg.rec_file = "@/set-before.yuv";
    const std::string path = write(
        "sub/enc.cfg",
        "[INPUT]\nYUVFile = @/in.yuv\nMapFile = @/map\nQpTablesFolder = @/qp\nROIFile = @/roi\n"
        "CmdFile = @/cmd\nHDRFile = @/hdr\n"
        "[DYNAMIC_INPUT]\nYUVFile = @/dyn.yuv\nWidth = 64\nHeight = 64\n"
        "[OUTPUT]\nBitstreamFile = @/out.bin\n"
        "[SETTINGS]\nTwoPassFile = @/pass\nFileScalingList = @/scl\n"
        "[RUN]\nBitrateFile = @/rate\nRateCtrlStats.Path = @\n");
    ASSERT_EQ("(no error)", read(path));
    const std::string folder = dir.path() + "/sub";
    EXPECT_EQ(folder, cfg.settings_folder);
    EXPECT_EQ(folder + "/in.yuv", cfg.yuv_file);
    // This name keeps its mark, as does the scaling list name, which lives in the parser state
    // rather than in cfg.
    EXPECT_EQ("@/map", cfg.map_file);
    EXPECT_EQ(folder + "/qp", cfg.qp_tables_folder);
    EXPECT_EQ(folder + "/roi", cfg.roi_file);
    EXPECT_EQ(folder + "/cmd", cfg.cmd_file);
    EXPECT_EQ(folder + "/hdr", cfg.hdr_file);
    ASSERT_EQ(1u, cfg.dynamic_inputs.size());
    EXPECT_EQ(folder + "/dyn.yuv", cfg.dynamic_inputs[0].file_name);
    EXPECT_EQ(folder + "/out.bin", cfg.bitstream_file);
    EXPECT_EQ(folder + "/set-before.yuv", cfg.rec_file);
    EXPECT_EQ(folder + "/pass", cfg.two_pass_file);
    EXPECT_EQ("@/scl", state.scaling_list_file);
    EXPECT_EQ(folder + "/rate", cfg.bitrate_file);
    // A bare "@" becomes the folder without a trailing separator.
    EXPECT_EQ(folder, cfg.rate_ctrl_stats_path);
}

TEST_F(CfgReadFile, StrictParseFailureSkipsChecksAndRewriting) {
    // Section names are case sensitive, unlike keys, so [gop] is unknown. The bad line comes last,
    // after YUVFile has been stored, which shows that a strict failure does not undo earlier
    // assignments.
    const std::string path = write("bad.cfg", "[INPUT]\nYUVFile = @/in.yuv\n[gop]\n");
    EXPECT_EQ("Section [gop] doesn't exist", read(path, true));
    EXPECT_EQ("@/in.yuv", cfg.yuv_file);
    EXPECT_EQ("", cfg.settings_folder);

    // Permissive mode reports the same message on stderr and carries on, so the name is rewritten
    // this time. The capture has to start before the read.
    testing::internal::CaptureStderr();
    EXPECT_EQ("(no error)", read(path, false));
    EXPECT_EQ("Error: Section [gop] doesn't exist\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(dir.path() + "/in.yuv", cfg.yuv_file);
}

// The exact file the encoder channel writes for channel 0 with the programme's defaults (3840 by
// 2160, 60 frames per second, 16384 kbit/s) reads strictly without a message. The two buffer
// times come as "1.0" from the writer; "1" is the same number.
TEST_F(CfgReadFile, ChannelSettingsFile) {
    for (const char* seconds : {"1.0", "1"}) {
        SCOPED_TRACE(seconds);
        SetEncoderConfigDefaults(cfg);
        // The parser state carries data such as the scaling list name from one read to the next,
        // so the second pass needs a new one. The sink is emptied for the same reason.
        state = CfgParser();
        sink.str("");
        // The file an encode channel writes for the programme; the buffer times also as "1".
        vcu_config_data data;
        data.width = 3840;
        data.height = 2160;
        data.FrameRate = 60;
        data.BitRate = data.MaxBitRate = 16384;
        std::string text = vcu_config_text(data);
        // Moves past "CPBSize=" or "InitialDelay=" and swaps the three characters "1.0" for the
        // variant under test. This depends on the writer ending both lines with exactly "1.0"; a
        // change of its number format must be followed here.
        for (const char* key : {"CPBSize=", "InitialDelay="}) {
            const size_t at = text.find(std::string(key) + "1.0\n") + std::strlen(key);
            text.replace(at, 3, seconds);
        }
        const std::string path = write("encode_0.cfg", text);
        testing::internal::CaptureStderr();
        ASSERT_EQ("(no error)", read(path));
        // Neither stderr nor the sink may receive anything, so a warning that does not stop the
        // read would also fail the test.
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        EXPECT_EQ("", sink.str());
        const AL_TEncChanParam& c = cfg.settings.chan;
        EXPECT_EQ("2160p60.yuv", cfg.yuv_file);
        EXPECT_EQ(3840, cfg.input_width);
        EXPECT_EQ(2160, cfg.input_height);
        EXPECT_EQ(cfg_fourcc_from_name("NV12"), cfg.input_fourcc);
        EXPECT_EQ(AL_RC_CBR, c.rc.mode);
        EXPECT_EQ(60, c.rc.frame_rate);
        EXPECT_EQ(1000, c.rc.clock_ratio);
        // The file gives the rate in thousands: 16384 * 1000 = 16384000.
        EXPECT_EQ(16384000u, c.rc.target_bit_rate);
        EXPECT_EQ(16384000u, c.rc.max_bit_rate);
        EXPECT_EQ(30, c.rc.initial_qp);
        // Buffer times are given in seconds and stored in ticks of 90000 per second, so 1.0 and 1
        // both give 90000.
        EXPECT_EQ(90000u, c.rc.cpb_size);
        EXPECT_EQ(90000u, c.rc.initial_removal_delay);
        EXPECT_EQ(AL_GOP_MODE_DEFAULT, c.gop.mode);
        EXPECT_EQ(60, c.gop.length);
        EXPECT_EQ(0, c.gop.num_b);
        EXPECT_EQ(60u, c.gop.freq_idr);
        EXPECT_EQ(AL_PROFILE_AVC_HIGH, c.profile);
        // Levels are stored as ten times their number, so 50 is level 5.0.
        EXPECT_EQ(50, c.level);
        EXPECT_EQ(AL_CHROMA_4_2_0, AL_GetChromaMode(c.pic_format));
        EXPECT_EQ(8u, AL_GetLumaBitDepth(c.pic_format));
        EXPECT_EQ(8u, AL_GetChromaBitDepth(c.pic_format));
        EXPECT_EQ(4, c.num_slices);
        EXPECT_EQ(0, cfg.qp_ctrl_mode);
        EXPECT_EQ(AL_QP_CTRL_NONE, c.auto_qp_mode);
        EXPECT_EQ(AL_QP_TABLE_NONE, c.qp_table_mode);
        EXPECT_EQ(AL_SCL_FLAT, cfg.settings.scaling_list);
        EXPECT_EQ(AL_MODE_CABAC, c.entropy_mode);
        // The whole word is compared, so an additional tool bit fails the test just as an absent
        // one does. Both sides are cast to the same unsigned type for the comparison.
        EXPECT_EQ(static_cast<uint32_t>(AL_OPT_LF | AL_OPT_LF_X_SLICE | AL_OPT_LF_X_TILE),
                  static_cast<uint32_t>(c.enc_tools));
        // A number given to a boolean key is kept in an integer field, as BoolTargets in
        // cfg_families_test.cpp shows.
        EXPECT_EQ(1400, cfg.settings.cache_level2);
        EXPECT_TRUE(cfg.loop);
        EXPECT_EQ(0u, cfg.first_picture);
        EXPECT_EQ(2147483647, cfg.max_picture);  // no MaxPicture: the channel stops the run
        EXPECT_EQ(dir.path(), cfg.settings_folder);
        EXPECT_EQ(0, AL_Settings_CheckValidity(&cfg.settings, &cfg.settings.chan, nullptr));
    }
}

}  // namespace
