// The decode_clip tool: a clip fed at its own rate reaches the in-process peer whole, byte for
// byte equal to ffmpeg's NV12 frames, with the register and word-3 lines; bad use is refused.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "mediacore/tests/support/test_media.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

namespace {

std::string read_dump(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int run_tool(const testing_support::TempDir& dir, std::vector<std::string> args,
             std::string* output) {
    args.insert(args.begin(), testing_support::build_dir() + "/bin/decode_clip");
    testing_support::ChildProcess program;
    if (!program.start(args, {{"PEMO_DEVICE_ROOT", dir.path() + "/root"}}, dir.path() + "/tool.log",
                       dir.path()))
        return -1;
    const int status = program.wait_exit(std::chrono::seconds(120));
    *output = program.output();
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ClipCase {
    const char* name;
    const char* x264_params;  // how the clip's units begin
};

class DecodeClipTest : public ::testing::TestWithParam<ClipCase> {};

TEST_P(DecodeClipTest, FedAtTheClipsRateEveryPictureArrivesEqualToFfmpegs) {
    testing_support::TempDir dir;
    const std::string clip = dir.path() + "/clip.h264";
    ASSERT_TRUE(testing_support::run_quietly(
        "ffmpeg -y -f lavfi -i testsrc=size=1280x720:rate=60 -frames:v 30 "
        "-c:v libx264 -bf 2 -pix_fmt yuv420p -x264-params " +
        std::string(GetParam().x264_params) + " -f h264 " + clip));
    ASSERT_TRUE(testing_support::run_quietly(
        "ffmpeg -y -i " + clip + " -f rawvideo -pix_fmt nv12 " + dir.path() + "/ref.nv12"));
    std::string out;
    ASSERT_EQ(run_tool(dir, {"--chan", "1", "--dump", dir.path() + "/out.nv12", clip}, &out), 0)
        << out;
    EXPECT_NE(out.find("WORD3 20=02D00500\nREG F0000303=00000046\nREG F0000304=050002D0\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("POSTED 30\nDROPPED 0\nWRONG 0\n"), std::string::npos) << out;
    std::string names;
    for (int i = 0; i < 30; ++i)
        names += std::to_string(i) + " taken\n";
    EXPECT_EQ(read_dump(dir.path() + "/out.nv12.txt"), names);
    const std::string reference = read_dump(dir.path() + "/ref.nv12");
    ASSERT_FALSE(reference.empty());
    EXPECT_TRUE(read_dump(dir.path() + "/out.nv12") == reference);
    // The run's YUV file (a relative name) is made below the device root, not in the working
    // directory, and stays empty.
    EXPECT_TRUE(dir.exists("root/dec.yuv"));
    EXPECT_FALSE(dir.exists("dec.yuv"));
    EXPECT_EQ(read_dump(dir.path() + "/root/dec.yuv").size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Clips, DecodeClipTest,
                         ::testing::Values(ClipCase{"SpsFirst", "aud=0"},
                                           // Each unit opens with an access-unit delimiter.
                                           ClipCase{"DelimiterFirst", "aud=1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Fed far faster than it decodes, the input catches up with the source by letting units go: the
// dump keeps the pictures that came in their order, its listing names the dropped ones, each
// dumped picture is byte-equal to FFmpeg's picture of that number, and the engine log says so.
TEST(DecodeClip, DroppedPicturesAreNamedAndTheRestStayExact) {
    testing_support::TempDir dir;
    const std::string clip = dir.path() + "/clip.h264";
    constexpr int kPictures = 240;
    ASSERT_TRUE(testing_support::run_quietly(
        "ffmpeg -y -f lavfi -i testsrc=size=640x360:rate=60 -frames:v 240 "
        "-c:v libx264 -bf 0 -g 30 -pix_fmt yuv420p -f h264 " +
        clip));
    ASSERT_TRUE(testing_support::run_quietly(
        "ffmpeg -y -i " + clip + " -f rawvideo -pix_fmt nv12 " + dir.path() + "/ref.nv12"));
    std::string out;
    ASSERT_EQ(run_tool(dir, {"--fps", "1000", "--dump", dir.path() + "/out.nv12", clip}, &out), 0)
        << out;
    const std::string reference = read_dump(dir.path() + "/ref.nv12");
    const size_t picture = 640 * 360 * 3 / 2;
    ASSERT_EQ(reference.size(), picture * kPictures);
    const std::string dump = read_dump(dir.path() + "/out.nv12");
    std::istringstream listing(read_dump(dir.path() + "/out.nv12.txt"));
    std::string line;
    int named = 0, taken = 0, dropped = 0;
    while (std::getline(listing, line)) {
        int number = -1;
        char fate[16] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %15s", &number, fate), 2) << line;
        EXPECT_EQ(number, named++) << "every picture once, in order";
        if (std::string(fate) == "dropped") {
            ++dropped;
            continue;
        }
        ASSERT_EQ(std::string(fate), "taken");
        ASSERT_LE((taken + 1) * picture, dump.size());
        EXPECT_TRUE(dump.compare(taken * picture, picture, reference, number * picture, picture) ==
                    0)
            << "picture " << number;
        ++taken;
    }
    EXPECT_EQ(named, kPictures);
    EXPECT_EQ(dump.size(), taken * picture);
    EXPECT_NE(out.find("DROPPED " + std::to_string(dropped) + "\nWRONG 0\n"), std::string::npos)
        << out;
    // The input says what it let go, and how many in all at the end of the run.
    if (dropped > 0) {
        EXPECT_NE(out.find("access unit(s) dropped (catching up with the source)"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("access unit(s) dropped in all"), std::string::npos) << out;
    }
}

TEST(DecodeClip, BadUseIsRefused) {
    testing_support::TempDir dir;
    std::string out;
    EXPECT_EQ(run_tool(dir, {}, &out), 2);
    EXPECT_EQ(run_tool(dir, {"--chan", "2", "x.h264"}, &out), 2);
    EXPECT_EQ(run_tool(dir, {dir.path() + "/missing.h264"}, &out), 1);
}

}  // namespace
