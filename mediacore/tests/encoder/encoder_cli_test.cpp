// encoder_cli: writing a channel's settings file below the device root and parsing a channel's
// words from it; errors and help.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>

#include "mediacore/tests/support/test_media.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::TempDir;

struct EncoderCli : ::testing::Test {
    TempDir root;
    std::string output;
    // Exit status of encoder_cli with `args`.
    int run(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {testing_support::build_dir() + "/bin/encoder_cli"};
        argv.insert(argv.end(), args.begin(), args.end());
        testing_support::ChildProcess child;
        const std::string log = root.path() + "/out-" + std::to_string(++runs) + ".txt";
        if (!child.start(argv, {{"PEMO_DEVICE_ROOT", root.path()}}, log)) return -1;
        const int status = child.wait_exit(std::chrono::seconds(60));
        output = child.output();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int runs = 0;
    // The codec device and a logic peer that feeds the channel's pictures, for a `run`.
    bool peer_start(testing_support::ChildProcess& peer) {
        root.write("dev/hwcodecIP", "");
        root.write("tmp/.keep", "");
        return peer.start({testing_support::build_dir() + "/bin/logic_peer"},
                          {{"PEMO_DEVICE_ROOT", root.path()}}, root.path() + "/peer.txt");
    }
};

TEST_F(EncoderCli, WritesTheSettingsFileAndParsesTheEnginesWords) {
    root.write("tmp/.keep", "");
    ASSERT_EQ(run({"write-settings", "3", "1920", "1080", "30", "8000"}), 0) << output;
    EXPECT_NE(root.read("tmp/encode_3.cfg").find("BitRate=8000\n"), std::string::npos);
    ASSERT_EQ(run({"parse", "-cfg", "/tmp/encode_3.cfg", "--chID", "1", "--videoID", "3"}), 0)
        << output;
    EXPECT_EQ(output,
              "chID: 1\n"
              "videoID: 3\n"
              "size: 1920x1080\n"
              "frame rate: 30 (input 30)\n"
              "bit rate: 8000000 bit/s, max 8000000 bit/s\n"
              "devices: /dev/hwcodecIP\n"
              "MaxPicture: 2147483647\n");
}

TEST_F(EncoderCli, ErrorsAndHelp) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* shown;
    };
    const Case cases[] = {
        {{}, 1, "usage: encoder_cli"},
        {{"write-settings", "3", "1920"}, 1, "usage: encoder_cli"},
        {{"write-settings", "9", "1920", "1080", "30", "8000"}, 1, "video id must be 0 to 6"},
        {{"write-settings", "3", "19x", "1080", "30", "8000"}, 1, "not a number: '19x'"},
        {{"parse", "-cfg", "/tmp/none.cfg"}, 1, "Failed to open "},
        {{"parse", "--bitrate", "-5"}, 1, "--bitrate must be between"},
        {{"parse", "--help"}, 0, "Usage: encoder_cli -cfg <configfile> [options]"},
        {{"--help"}, 0, "[Rate Control && GOP]"},
        {{"--help-json"}, 0, "\"name\":\"--videoID\""},
        {{"--version"}, 0, "Encoder Application v1.0.84"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0] + " " + std::to_string(c.args.size()));
        EXPECT_EQ(run(c.args), c.status);
        EXPECT_NE(output.find(c.shown), std::string::npos) << output;
    }
}

}  // namespace

namespace {

// The program run of the check outputs: encoder_cli runs the encoder application beside a running
// logic peer; the reconstructed file equals ffmpeg's decode of the stream file, and the digest
// files hold md5sum's digests.
TEST_F(EncoderCli, RunWritesTheReconstructedFileAndBothDigests) {
    testing_support::ChildProcess peer;
    ASSERT_TRUE(peer_start(peer));
    ASSERT_EQ(run({"write-settings", "0", "320", "192", "60", "2000"}), 0) << output;
    ASSERT_EQ(run({"run", "-cfg", "/tmp/encode_0.cfg", "--chID", "0", "--videoID", "0",
                   "--max-picture", "12", "--output-rec", "rec.yuv", "--md5-rec", "rec.md5",
                   "--md5-stream", "stream.md5"}),
              0)
        << output;
    peer.stop();
    const std::string rec = root.path() + "/rec.yuv";
    const std::string stream = root.path() + "/Stream.bin";
    EXPECT_GT(root.read("rec.yuv").size(), 0u);
    int status = -1;
    testing_support::run_capture(
        "ffmpeg -v error -i '" + stream + "' -f rawvideo -pix_fmt nv12 - | cmp - '" + rec + "'",
        &status);
    EXPECT_EQ(status, 0) << "the reconstructed file differs from ffmpeg's decode";
    auto md5sum = [](const std::string& path) {
        return testing_support::run_capture("md5sum '" + path + "' | cut -c1-32");
    };
    EXPECT_EQ(root.read("rec.md5"), md5sum(rec));
    EXPECT_EQ(root.read("stream.md5"), md5sum(stream));
}

}  // namespace

namespace {

// A channel whose rate cannot be held (1 kbit/s: libx264 warns of a VBV underflow for every
// picture) prints the warning when it starts and its count when the run ends, not once a picture.
TEST_F(EncoderCli, ARateTheCodecCannotHoldIsLoggedAtItsStartAndCounted) {
    testing_support::ChildProcess peer;
    ASSERT_TRUE(peer_start(peer));
    ASSERT_EQ(run({"write-settings", "0", "320", "192", "50", "1"}), 0) << output;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run({"run", "-cfg", "/tmp/encode_0.cfg", "--chID", "0", "--videoID", "0",
                   "--max-picture", "100"}),
              0)
        << output;
    const auto took = std::chrono::steady_clock::now() - start;
    peer.stop();
    const size_t lines = testing_support::occurrences(output, "VBV underflow (frame ");
    EXPECT_GE(lines, 1u) << output;
    // The first line, one per 10 s while the run lasts (2 s unless the machine is loaded), and the
    // count at its end; a line per picture would be about 100.
    const auto periods = std::chrono::duration_cast<std::chrono::seconds>(took).count() / 10;
    EXPECT_LE(lines, 2u + static_cast<size_t>(periods)) << output;
    EXPECT_NE(output.find(" lines like it since the last line)\n"), std::string::npos) << output;
}

}  // namespace
