// The NDI|HX demo end to end: what the in-process network wrote is read back by ffprobe and
// decoded by ffmpeg.
#include <gtest/gtest.h>

#include <string>

#include "mediacore/tests/support/test_media.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::ffprobe;

// Runs the demo in a fresh sandbox and checks the files it leaves there. The text in extra is
// glued on straight after "--fps 30", so a non-empty value has to begin with a space, as "
// --harness" does.
void run_demo(const std::string& extra) {
    testing_support::SandboxRoot root;
    // Starts at -1 so that a status left unset fails the check below instead of passing as
    // success.
    int status = -1;
    // PEMO_DEVICE_ROOT points the child at the sandbox, which is why its dump is looked for below
    // root.path(). Merging stderr into stdout lets a failed run print its own messages through the
    // assertion.
    const std::string out = testing_support::run_capture(
        "PEMO_DEVICE_ROOT='" + root.path() + "' '" + testing_support::build_dir() +
            "/bin/ndi_tx_demo' --address 192.0.2.20 --seconds 5 --size 1280x720 --fps 30" + extra +
            " 2>&1",
        &status);
    ASSERT_EQ(status, 0) << out;
    const std::string folder = root.path() + "/tmp/ndi-send/PEMO-DAX-192.0.2.20/";
    const auto video = ffprobe(folder + "video.h264");
    EXPECT_EQ(video.video_codec, "h264");
    EXPECT_EQ(video.width, 1280);
    EXPECT_EQ(video.height, 720);
    std::string errors;
    EXPECT_TRUE(testing_support::ffmpeg_decodes_cleanly(folder + "video.h264", &errors)) << errors;
    const auto audio = ffprobe(folder + "audio.aac");
    EXPECT_EQ(audio.audio_codec, "aac");
    EXPECT_EQ(audio.sample_rate, 48000);
    EXPECT_EQ(audio.channels, 2);
    // Five seconds were asked for; between 4.7 and 5.3 passes, since whole AAC frames need not end
    // exactly on the second.
    EXPECT_NEAR(audio.duration, 5.0, 0.3);
    EXPECT_TRUE(testing_support::ffmpeg_decodes_cleanly(folder + "audio.aac", &errors)) << errors;
    const std::string calls = root.read("tmp/ndi-send/PEMO-DAX-192.0.2.20/calls.log");
    // rfind with position 0 can match only at the very start, so the create call has to open the
    // log. The destroy call may stand anywhere in it.
    EXPECT_EQ(calls.rfind("NDIlib_send_create_v2 PEMO-DAX-192.0.2.20", 0), 0u);
    EXPECT_NE(calls.find("NDIlib_send_destroy"), std::string::npos);
}

TEST(NdiTxDemo, SenderDumpIsPlayableH264AndAac) {
    run_demo("");
}

TEST(NdiTxDemo, HarnessDumpIsPlayableH264AndAac) {
    run_demo(" --harness");
}

}  // namespace
