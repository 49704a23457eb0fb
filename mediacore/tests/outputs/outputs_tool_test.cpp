// outputs_tool end to end: each writer's file is read by ffprobe and decoded by ffmpeg.
#include <gtest/gtest.h>

#include <string>

#include "mediacore/tests/support/test_media.h"
#include "platform/testing/sandbox.h"

namespace {
using namespace testing_support;

// The mode is both the tool's first argument and the test's name suffix, so it may hold only
// letters, digits and underscores, as gtest requires of names.
struct ToolCase {
    const char* mode;
    const char* file;
};

class OutputsTool : public ::testing::TestWithParam<ToolCase> {};
}  // namespace

TEST_P(OutputsTool, ThreeSecondsPlayWithVideoAndAudio) {
    // The child's host commands (the MP4 writer's "sync") are recorded below this root.
    SandboxRoot root;
    const ToolCase& c = GetParam();
    // The output goes below the sandbox root, so the four cases cannot overwrite each other's
    // files.
    const std::string out = root.path() + "/" + c.file;
    int status = -1;
    const std::string log = run_capture(build_dir() + "/bin/outputs_tool " + c.mode +
                                            " --seconds 3 --size 320x240 '" + out + "' 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << log;
    const ProbeResult probe = ffprobe(out);
    EXPECT_EQ(probe.video_codec, "h264");
    EXPECT_EQ(probe.audio_codec, "aac");
    EXPECT_EQ(probe.width, 320);
    EXPECT_EQ(probe.height, 240);
    EXPECT_EQ(probe.sample_rate, 48000);
    // Accepts 2.85 to 3.15 seconds, which leaves room for the last picture and the last AAC frame
    // not ending together.
    EXPECT_NEAR(probe.duration, 3.0, 0.15);
    std::string errors;
    EXPECT_TRUE(ffmpeg_decodes_cleanly(out, &errors)) << errors;
}

INSTANTIATE_TEST_SUITE_P(Writers, OutputsTool,
                         ::testing::Values(ToolCase{"ts", "o.ts"}, ToolCase{"tsmux", "m.ts"},
                                           ToolCase{"flv", "o.flv"}, ToolCase{"mp4v2", "o.mp4"}),
                         [](const ::testing::TestParamInfo<ToolCase>& info) {
                             // Names the cases by mode, so a failure reads ".../tsmux" rather than
                             // ".../1".
                             return std::string(info.param.mode);
                         });

// Four ways to be refused: no arguments, the unlisted mode "avi", the odd size 33x7, and a folder
// that does not exist. The checks accept any status other than 0.
TEST(OutputsToolUsage, BadArgumentsAnswerOne) {
    int status = 0;
    const std::string tool = build_dir() + "/bin/outputs_tool";
    run_capture(tool + " 2>&1", &status);
    EXPECT_NE(status, 0);
    run_capture(tool + " avi --seconds 1 x.avi 2>&1", &status);
    EXPECT_NE(status, 0);
    run_capture(tool + " ts --size 33x7 x.ts 2>&1", &status);
    EXPECT_NE(status, 0);
    // The arguments themselves are well formed here, so the failure has to come from opening the
    // output and still reach the exit status.
    run_capture(tool + " ts --seconds 1 /nonexistent-folder/x.ts 2>&1", &status);
    EXPECT_NE(status, 0);
}
