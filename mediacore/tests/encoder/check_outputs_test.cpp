// The encoder application's check outputs, run as the engine runs a channel (settings file and
// command line, the simulated logic filling the pictures): the reconstructed-picture file, its
// MD5 and the stream's MD5, read back against ffmpeg's decode of the stream file and md5sum.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mediacore/encoder/channel_gate.h"
#include "mediacore/encoder/encoder_app.h"
#include "mediacore/tests/support/channel_rig.h"
#include "mediacore/tests/support/fake_encoder_outputs.h"
#include "mediacore/tests/support/test_media.h"

namespace {

using testing_support::ChannelSandbox;
using testing_support::FakeEncoderOutputs;
using testing_support::PeerThread;

// Keeps the 32 hex digits and drops the file name and the newline, so the result can be compared
// directly with a digest line.
std::string md5sum(const std::string& path) {
    return testing_support::run_capture("md5sum '" + path + "' | cut -c1-32 | tr -d '\\n'");
}

// Text without a newline comes back whole, because find then gives npos and substr takes all there
// is.
std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// Both tests open the gate of channel 0 themselves; closing it in TearDown keeps an open gate from
// reaching the next test.
struct CheckOutputs : ::testing::Test {
    ChannelSandbox root;
    FakeEncoderOutputs outputs;
    void TearDown() override { AllowEncodeEnable(0, false); }
};

TEST_F(CheckOutputs, ReconstructedFileAndDigestsMatchTheDecodedStreamAndMd5sum) {
    struct Case {
        int width, height;  // 200x120: rows of an odd number of macroblocks, cropped pictures
    };
    // 320x192 is a whole number of 16x16 macroblocks, 20 by 12. 200x120 is 12.5 by 7.5, so 13 by 8
    // are coded (208x128) and the picture is cropped back to 200x120.
    for (const Case c : {Case{320, 192}, Case{200, 120}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        vcu_config_data_init(0, c.width, c.height, 60, 2000);
        const std::string stream = root.path() + "/Stream.bin";
        const std::string rec = root.path() + "/rec.yuv";
        const std::string rec_md5 = root.path() + "/rec.md5";
        const std::string stream_md5 = root.path() + "/stream.md5";
        PeerThread peer;
        ASSERT_TRUE(peer.ok()) << peer.reason();
        // EncoderAppMain runs on this thread and returns only when the run is over, so the peer
        // must be running and the gate open before the call.
        AllowEncodeEnable(0, true);
        // The empty first word stands in the place of argv[0]; the options begin after it.
        const std::vector<std::string> words = {"",
                                                "-cfg",
                                                "/tmp/encode_0.cfg",
                                                "--chID",
                                                "0",
                                                "--videoID",
                                                "0",
                                                "-o",
                                                stream,
                                                "--max-picture",
                                                "12",
                                                "--output-rec",
                                                rec,
                                                "--md5-rec",
                                                rec_md5,
                                                "--md5-stream",
                                                stream_md5};
        // Holds pointers into the strings of words, which must therefore stay unchanged until the
        // call returns.
        std::vector<const char*> argv;
        for (const std::string& w : words)
            argv.push_back(w.c_str());
        ASSERT_EQ(EncoderAppMain(static_cast<int>(argv.size()), argv.data()), 0);

        const std::string pictures = root.read("rec.yuv");
        // NV12 takes one and a half bytes per pixel: 92160 bytes for 320x192 and 36000 for
        // 200x120. The cast comes first so that the product is computed as size_t.
        const size_t picture_bytes = size_t(c.width) * c.height * 3 / 2;
        // An empty file would pass the remainder check below, since 0 divides evenly.
        ASSERT_GT(pictures.size(), 0u);
        EXPECT_EQ(pictures.size() % picture_bytes, 0u) << pictures.size();
        int status = -1;
        // The -y lets the second size overwrite the decoded file of the first. The nv12 output has
        // the same layout as the reconstructed file, so the two can be compared byte for byte.
        testing_support::run_capture("ffmpeg -v error -y -i '" + stream +
                                         "' -f rawvideo -pix_fmt nv12 '" + root.path() +
                                         "/decoded.yuv'",
                                     &status);
        ASSERT_EQ(status, 0);
        // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not the raw
        // pictures.
        EXPECT_TRUE(pictures == root.read("decoded.yuv"))
            << "the reconstructed file differs from ffmpeg's decode of the stream";
        EXPECT_EQ(first_line(root.read("rec.md5")), md5sum(rec));
        EXPECT_EQ(first_line(root.read("stream.md5")), md5sum(stream));
        EXPECT_NE(md5sum(stream), "d41d8cd98f00b204e9800998ecf8427e");  // not the empty file's
    }
}

// The command line has no -o here, unlike the test above: the units go to the outputs and the
// stream file gets nothing.
TEST_F(CheckOutputs, TheEnginesOwnRunLeavesTheStreamFileEmpty) {
    vcu_config_data_init(0, 320, 192, 60, 2000);
    PeerThread peer;
    ASSERT_TRUE(peer.ok()) << peer.reason();
    AllowEncodeEnable(0, true);
    const char* argv[] = {"",          "-cfg", "/tmp/encode_0.cfg", "--chID", "0",
                          "--videoID", "0",    "--max-picture",     "5"};
    // Nine words, counting the empty one in the place of argv[0].
    ASSERT_EQ(EncoderAppMain(9, argv), 0);
    EXPECT_FALSE(outputs.taken().empty());  // the units went to the outputs
    EXPECT_EQ(root.read("Stream.bin"), "");
}

}  // namespace
