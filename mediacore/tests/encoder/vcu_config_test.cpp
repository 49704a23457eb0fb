/*
 * Checks the encoder settings file written for a channel: its exact text, that the strict parser
 * accepts it, and how it replaces what was on disk. Each test has a sandbox root of its own, and
 * the file goes to the tmp folder there. The fixture creates that folder before each of its tests,
 * while the last test leaves it out to make the write fail.
 */
#include "mediacore/encoder/vcu_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "mediacore/encoder/config/cfg_file.h"
#include "mediacore/tests/support/cfg_test_util.h"
#include "platform/testing/sandbox.h"

namespace {

// The full text for 1920x1080 at 30 frames and a rate of 8000, which appears as both BitRate and
// MaxBitRate. The comparison is exact, so the order of keys counts too.
const char kGoldenId3[] =
    "[INPUT]\n"
    "YUVFile=2160p60.yuv\n"
    "Width=1920\n"
    "Height=1080\n"
    "Format=NV12\n"
    "[RATE_CONTROL]\n"
    "RateCtrlMode=CBR\n"
    "FrameRate=30\n"
    "BitRate=8000\n"
    "MaxBitRate=8000\n"
    "SliceQP=30\n"
    "CPBSize=1.0\n"
    "InitialDelay=1.0\n"
    "[GOP]\n"
    "GopCtrlMode=DEFAULT_GOP\n"
    "Gop.Length=60\n"
    "Gop.NumB=0\n"
    "Gop.FreqIDR=60\n"
    "[SETTINGS]\n"
    "Profile=AVC_HIGH\n"
    "Level=5\n"
    "ChromaMode=CHROMA_4_2_0\n"
    "BitDepth=8\n"
    "NumSlices=4\n"
    "QPCtrlMode=UNIFORM_QP\n"
    "ScalingList=FLAT\n"
    "EntropyMode=MODE_CABAC\n"
    "LoopFilter=ENABLE\n"
    "CacheLevel2=1400\n"
    "[RUN]\n"
    "Loop=TRUE\n"
    "FirstPicture=0\n";

class VcuConfig : public ::testing::Test {
  protected:
    // Writing a file in it is what creates the tmp folder.
    void SetUp() override { root_.write("tmp/.keep", ""); }
    testing_support::SandboxRoot root_;
};

TEST_F(VcuConfig, GoldenFileOfAChannel) {
    ASSERT_TRUE(vcu_config_data_init(3, 1920, 1080, 30, 8000));
    EXPECT_EQ(vcu_config_file_name(3), root_.path() + "/tmp/encode_3.cfg");
    EXPECT_EQ(root_.read("tmp/encode_3.cfg"), kGoldenId3);
    EXPECT_FALSE(root_.exists("tmp/encode_3.cfg.tmp"));
}

TEST_F(VcuConfig, TheFileParsesStrictlyWithTheChannelsValues) {
    ASSERT_TRUE(vcu_config_data_init(0, 1280, 720, 25, 4000));
    ConfigFile cfg;
    SetEncoderConfigDefaults(cfg);
    cfg.strict_mode = 1;
    CfgParser state;
    std::ostringstream out;
    EXPECT_EQ(
        cfg_error_of([&] { cfg_parse_file(state, vcu_config_file_name(0), cfg, out, false); }),
        "(no error)");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(cfg.input_width, 1280);
    EXPECT_EQ(cfg.input_height, 720);
    EXPECT_EQ(cfg.settings.chan.rc.frame_rate, 25);
    // The file gives the rate in thousands: BitRate=4000 is read back as 4000000.
    EXPECT_EQ(cfg.settings.chan.rc.target_bit_rate, 4000000u);
}

TEST_F(VcuConfig, ALongerOldFileLeavesNoLineAndNegativeValuesKeepTheirSign) {
    // The old file is over twice as long as the new one, so overwriting it without cutting it
    // would leave Extra and More behind.
    root_.write("tmp/encode_5.cfg", std::string(kGoldenId3) + "Extra=1\nMore=2\n" + kGoldenId3);
    vcu_config_data data;
    data.videoid = 5;
    data.width = -4;
    ASSERT_TRUE(vcu_config_write_file(data));
    const std::string file = root_.read("tmp/encode_5.cfg");
    EXPECT_EQ(file, vcu_config_text(data));
    EXPECT_NE(file.find("Width=-4\n"), std::string::npos);
    EXPECT_EQ(file.find("Extra"), std::string::npos);
}

TEST_F(VcuConfig, PlantedLinksAreReplacedAndTheirTargetsUntouched) {
    root_.write("victim.txt", "keep me");
    const std::string victim = root_.path() + "/victim.txt";
    ASSERT_EQ(symlink(victim.c_str(), (root_.path() + "/tmp/encode_1.cfg").c_str()), 0);
    // The temporary name is a link as well, since writing through either one would change the
    // victim.
    ASSERT_EQ(symlink(victim.c_str(), (root_.path() + "/tmp/encode_1.cfg.tmp").c_str()), 0);
    ASSERT_TRUE(vcu_config_data_init(1, 1920, 1080, 60, 16384));
    EXPECT_EQ(root_.read("victim.txt"), "keep me");
    char target[256];
    // readlink gives -1 for a regular file but also for a missing one, hence the look at the
    // content below.
    EXPECT_EQ(readlink((root_.path() + "/tmp/encode_1.cfg").c_str(), target, sizeof target), -1);
    EXPECT_NE(root_.read("tmp/encode_1.cfg").find("Width=1920"), std::string::npos);
}

TEST(VcuConfigNoFolder, AFailedWriteIsReportedAndLeavesNothing) {
    testing_support::SandboxRoot root;  // no tmp folder
    EXPECT_FALSE(vcu_config_data_init(2, 1920, 1080, 60, 8000));
    EXPECT_FALSE(root.exists("tmp/encode_2.cfg"));
}

}  // namespace
