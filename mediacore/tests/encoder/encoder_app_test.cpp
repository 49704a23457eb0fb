// The encoder application driver: return codes, the stop value after a one-channel run, the
// several-channel path, the QP-table file search and what repeated failing runs leave behind.
#include "mediacore/encoder/encoder_app.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <new>
#include <stdexcept>

#include "mediacore/encoder/channel_gate.h"
#include "mediacore/encoder/channel_main.h"
#include "mediacore/encoder/encoder_errors.h"
#include "mediacore/tests/support/channel_rig.h"
#include "mediacore/tests/support/fake_encoder_outputs.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/sandbox.h"
#include "platform/vcu/kit_rtos.h"

namespace {

using testing_support::ChannelSandbox;
using testing_support::FakeEncoderOutputs;
using testing_support::occurrences;
using testing_support::PeerThread;

// Fixture for whole runs of the application inside a sandbox, with settings prepared for video ids
// 0 and 1 and fake outputs in place. A test that uses a further id has to prepare it itself.
struct AppRun : ::testing::Test {
    ChannelSandbox root;
    FakeEncoderOutputs outputs;
    void SetUp() override {
        vcu_config_data_init(0, 320, 192, 60, 2000);
        vcu_config_data_init(1, 320, 192, 60, 2000);
    }
    // The hooks and the gates outlive a test. Left set, a throwing hook or an open gate would
    // change the result of the next one, so the gates of channels 0 to 3 are closed again.
    void TearDown() override {
        g_before_encode_enable = nullptr;
        AL_Encoder_TestHooks() = AL_TEncoderTestHooks{};
        for (int c = 0; c < 4; ++c)
            AllowEncodeEnable(c, false);
    }
    // The engine's seven words for channel `chID` on video id 0, then `extra`.
    int run(int chID, std::vector<std::string> extra = {}) {
        std::vector<std::string> words = {
            "",  "-cfg", "/tmp/encode_0.cfg",        "--chID", std::to_string(chID), "--videoID",
            "0", "-o",   root.path() + "/Stream.bin"};
        // The extra words come last, so they can add options to channel 0 or open a further
        // channel with --next-chan.
        words.insert(words.end(), extra.begin(), extra.end());
        // The pointers refer to the strings in words, so words must not change after this and has
        // to live until the call returns.
        std::vector<const char*> argv;
        for (const std::string& w : words)
            argv.push_back(w.c_str());
        return EncoderAppMain(static_cast<int>(argv.size()), argv.data());
    }
};

TEST_F(AppRun, AFailingFrameLoopStillLeavesTheStopValueInTheSlot) {
    PeerThread peer;
    ASSERT_TRUE(peer.ok()) << peer.reason();
    // Opened before the run, so that the channel gets past its gate and the failure comes from the
    // frame loop.
    AllowEncodeEnable(0, true);
    AL_Encoder_TestHooks().fail_process = true;
    // The error gives return code 1, yet the slot has to hold the stop value as after a good run,
    // so that the other side can see that the channel has ended.
    EXPECT_EQ(run(0), 1);
    EXPECT_EQ(MailboxLoad(MailboxSlotOffset(0)), kSlotStopped);
}

TEST_F(AppRun, ReturnCodesOfTheWaysARunEnds) {
    struct Case {
        const char* name;
        void (*arm)(int);
        int code;
        size_t exception_lines;
        size_t codec_lines;
    };
    // Only a codec error passes its own code on, here 135, under the "Codec error: " line.
    // Everything else thrown, even a plain int, ends as code 1 with one "Exception caught: " line.
    const Case cases[] = {
        {"codec error", [](int) { throw codec_error("load distribution", 135); }, 135, 0, 1},
        {"runtime error", [](int) { throw std::runtime_error("broken"); }, 1, 1, 0},
        {"out of range", [](int) { throw std::out_of_range("vector"); }, 1, 1, 0},
        {"bad alloc", [](int) { throw std::bad_alloc(); }, 1, 1, 0},
        {"not an exception class", [](int) { throw 7; }, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, so no case depends on the state in which the run before it left
        // the gate.
        AllowEncodeEnable(0, true);
        // The hook throws before encoding is enabled, so these cases need no peer to feed
        // pictures.
        g_before_encode_enable = c.arm;
        testing::internal::CaptureStderr();
        EXPECT_EQ(run(0), c.code);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(occurrences(err, "Exception caught: "), c.exception_lines) << err;
        EXPECT_EQ(occurrences(err, "Codec error: "), c.codec_lines) << err;
    }
    // A failure before the channel runs: one line, from the entry.
    testing::internal::CaptureStderr();
    // No settings were prepared for video id 5, so the run fails while it reads them. The argument
    // count of 7 includes the empty program name.
    const char* argv[] = {"", "-cfg", "/tmp/encode_5.cfg", "--chID", "0", "--videoID", "5"};
    EXPECT_EQ(EncoderAppMain(7, argv), 1);
    EXPECT_EQ(occurrences(testing::internal::GetCapturedStderr(), "Exception caught: "), 1u);
}

// Settings that ask for pictures the software codec does not encode end the run with the limit
// named, not with a shortage of processing power.
TEST_F(AppRun, AChromaFormatOtherThan420NamesTheCodecsLimit) {
    // One profile for each codec, so the limit is checked for AVC as well as HEVC.
    for (const char* profile : {"AVC_HIGH_422", "HEVC_MAIN_422"}) {
        SCOPED_TRACE(profile);
        AllowEncodeEnable(0, true);
        testing::internal::CaptureStderr();
        // Input format, profile and chroma mode all ask for 4:2:2 and agree with each other, so it
        // is the codec that refuses. NV16 without the other two fails earlier, for want of a
        // conversion.
        const int code = run(
            0, {"--input-format", "NV16", "--profile", profile, "--chroma-mode", "CHROMA_4_2_2"});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, AL_ERR_CHAN_CREATION_FORMAT_UNSUPPORTED) << err;
        EXPECT_NE(err.find("the software codec encodes 8-bit 4:2:0 pictures only"),
                  std::string::npos)
            << err;
        EXPECT_EQ(err.find("processing power"), std::string::npos) << err;
    }
}

TEST_F(AppRun, OneChannelPrintsNoCountTwoChannelsRunOnThreadsOfTheirOwn) {
    PeerThread peer;
    ASSERT_TRUE(peer.ok()) << peer.reason();
    // Each channel waits at a gate of its own, so both are opened before the run that starts two.
    AllowEncodeEnable(0, true);
    AllowEncodeEnable(1, true);
    testing::internal::CaptureStdout();
    // Both channels get a picture limit so that the runs end by themselves; the limit is given per
    // channel, which is why the second run names it twice.
    EXPECT_EQ(run(0, {"--max-picture", "3"}), 0);
    std::string out = testing::internal::GetCapturedStdout();
    // A single channel prints neither the count nor a launch line; those belong to the path with
    // several channels.
    EXPECT_EQ(out.find("channel number: "), std::string::npos);
    EXPECT_EQ(out.find("[main] Launching channel "), std::string::npos);

    testing::internal::CaptureStdout();
    EXPECT_EQ(
        run(0, {"--max-picture", "3", "--next-chan", "-cfg", "/tmp/encode_1.cfg", "--chID", "1",
                "--videoID", "1", "--max-picture", "3", "-o", root.path() + "/Stream1.bin"}),
        0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("channel number: 2"), std::string::npos) << out;
    for (const char* line : {"[main] Launching channel 0", "[main] Launching channel 1",
                             "[main] channel 1 ended", "[main] Looking for errors in channel 1"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
}

// The console starts at verbosity 10, so a run of the engine's seven words, which name no
// verbosity, prints the banner and ends with the flush, the picture count and the bit rate.
TEST_F(AppRun, ARunAtTheStartingVerbosityEndsWithItsReport) {
    // The verbosity is shared by the whole process. If another value were set, the missing lines
    // below would have a different cause, so the test stops here.
    ASSERT_EQ(g_Verbosity.load(), 10);
    PeerThread peer;
    ASSERT_TRUE(peer.ok()) << peer.reason();
    AllowEncodeEnable(0, true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(run(0, {"--max-picture", "3"}), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // Each search starts where the one before it matched, so the texts must appear in this order
    // and not just somewhere in the output.
    size_t at = 0;
    for (const char* line :
         {"Success to open /dev/mem fd=", "mmap BRAM to ",
          "VCU - |AVC|HEVC| Encoder Application v1.0.84 - ", "Confidential material\n\n",
          "Flushing...\n\n", " pictures encoded. Average FrameRate = ", "Achieved bitrate = "}) {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << out;
        at = found;
    }
    EXPECT_EQ(occurrences(out, "Achieved bitrate = "), 1u) << out;
}

// The input's pictures in the encoder's own format, in one it converts, and in one it cannot
// convert: the last is refused by the layer set-up, before a picture is taken.
TEST_F(AppRun, TheSourceFormatIsDecidedWhenTheLayerIsSetUp) {
    struct Case {
        const char* format;
        int code;
        const char* error;
    };
    // NV12 is taken as it is, and I420 is converted. NV16 has no conversion and ends the run with
    // code 1 and the message given here.
    const Case cases[] = {
        {"NV12", 0, nullptr},
        {"I420", 0, nullptr},
        {"NV16", 1, "Exception caught: Can't find a conversion function suitable for format\n"},
    };
    PeerThread peer;
    ASSERT_TRUE(peer.ok()) << peer.reason();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        AllowEncodeEnable(0, true);
        testing::internal::CaptureStderr();
        // The limit of three pictures ends the two good runs; the refused one stops before it
        // takes a picture.
        EXPECT_EQ(run(0, {"--max-picture", "3", "--input-format", c.format}), c.code);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.error)
            EXPECT_NE(err.find(c.error), std::string::npos) << err;
        else
            EXPECT_EQ(err.find("Exception caught: "), std::string::npos) << err;
    }
}

// The source-format selector: no setting writes it, and any value but 0 is refused before the
// codec device is opened.
TEST(CompleteChannelConfig, ASourceFormatSelectorOtherThanZeroIsRefused) {
    for (const int selector : {0, 1, -1}) {
        SCOPED_TRACE(selector);
        std::unique_ptr<ConfigFile> cfg = testing_support::channel_config(0, 0, 320, 192);
        cfg->source_format = selector;
        // A value other than 0, so that the reset to raster can be seen after the call.
        cfg->source_storage_mode = 3;
        // Both ways out check the selector. The lines after the call run only if nothing was
        // thrown and then demand 0; the handler demands the opposite, so accepting 1 or -1 fails
        // as surely as refusing 0.
        try {
            CompleteChannelConfig(*cfg);
            EXPECT_EQ(selector, 0);
            EXPECT_EQ(cfg->source_storage_mode, 0);  // raster
        } catch (const std::runtime_error& e) {
            EXPECT_NE(selector, 0);
            EXPECT_STREQ(e.what(), "Unsupported source format.");
        }
    }
}

TEST_F(AppRun, WhenSeveralChannelsFailTheLowestNumberedErrorIsReturned) {
    // Channel 0 runs normally while 1 and 2 fail with different codes. The result must be 135,
    // from channel 1, whichever thread fails first.
    g_before_encode_enable = [](int chID) {
        if (chID == 1) throw codec_error("first", 135);
        if (chID == 2) throw codec_error("second", 140);
    };
    PeerThread peer;
    ASSERT_TRUE(peer.ok()) << peer.reason();
    for (int c = 0; c < 3; ++c)
        AllowEncodeEnable(c, true);
    // The fixture prepares only ids 0 and 1, so the third channel's settings are made here.
    vcu_config_data_init(2, 320, 192, 60, 2000);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(0, {"--max-picture", "3", "--next-chan", "-cfg", "/tmp/encode_1.cfg", "--chID",
                      "1", "-o", root.path() + "/s1.bin", "--next-chan", "-cfg",
                      "/tmp/encode_2.cfg", "--chID", "2", "-o", root.path() + "/s2.bin"}),
              135);
    const std::string err = testing::internal::GetCapturedStderr();
    // Only one code can be returned, but both failures must still be reported.
    EXPECT_EQ(occurrences(err, "Codec error: "), 2u) << err;
}

TEST_F(AppRun, RepeatedFailingRunsLeaveNoDescriptorOrMappingBehind) {
    g_before_encode_enable = [](int) { throw std::runtime_error("fails every time"); };
    // Counts the names in a folder that do not start with a dot. For /proc/self/fd the count
    // includes the descriptor that opendir itself holds; it is there in both measurements and
    // cancels out.
    auto entries = [](const char* dir) {
        size_t n = 0;
        DIR* d = opendir(dir);
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
        return n;
    };
    // Mappings of the sandbox's files (the /dev/mem stand-in: the window and the DMA arena).
    auto maps = [&] {
        std::ifstream in("/proc/self/maps");
        size_t n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.find(root.path()) != std::string::npos;
        return n;
    };
    testing::internal::CaptureStderr();
    AllowEncodeEnable(0, true);
    EXPECT_EQ(run(0), 1);  // the first run maps the window and loads what stays
    // Measured after the first run, so what that run leaves open on purpose belongs to the
    // baseline and only growth over the next 100 runs counts.
    const size_t fds = entries("/proc/self/fd");
    const size_t mappings = maps();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(run(0), 1);
    testing::internal::GetCapturedStderr();
    // Fewer descriptors than at the baseline are accepted, but the number of mappings has to be
    // the same.
    EXPECT_LE(entries("/proc/self/fd"), fds);
    EXPECT_EQ(maps(), mappings);
    EXPECT_GE(mappings, 1u);  // the window stays mapped
}

TEST(AppWindow, AWindowThatCannotBeMappedEndsTheRunWithOneAndTouchesNothing) {
    testing_support::SandboxRoot root;
    // With a plain file named dev in the sandbox, nothing below /dev can be opened there, so
    // opening /dev/mem must fail.
    root.write("dev", "a file where the device folder should be");
    // Drops a window that an earlier test may have mapped; otherwise the run could use that one
    // and never try to open the device. The same call at the end leaves a clean start for later
    // tests.
    MailboxResetForTests();
    testing::internal::CaptureStdout();
    const char* argv[] = {"", "-cfg", "/tmp/encode_0.cfg", "--chID", "0", "--videoID", "0"};
    EXPECT_EQ(EncoderAppMain(7, argv), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    // The descriptor is printed in hexadecimal, so the -1 of a failed open shows as ffffffff.
    EXPECT_NE(out.find("Fail to open /dev/mem fd=ffffffff\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("SafeChannelMain"), std::string::npos) << out;
    EXPECT_EQ(MailboxWindow(), nullptr);
    MailboxResetForTests();
}

TEST(FindQpTableFile, NamesThatCountAsQpTables) {
    testing_support::TempDir dir;
    ConfigFile cfg;
    // A folder that does not exist counts as one without tables: the answer is false, not an
    // error.
    cfg.qp_tables_folder = dir.path() + "/missing";
    EXPECT_FALSE(FindQpTableFile(cfg));
    cfg.qp_tables_folder = dir.path();
    EXPECT_FALSE(FindQpTableFile(cfg));  // empty
    // The match covers the whole name and is case-sensitive. QP_12.hex counts, but QP_.hex lacks
    // its number, and QPs.hex.bak does not end after .hex.
    const std::vector<std::pair<std::string, bool>> names = {
        {"QP.hex", false},      {"qps.hex", false}, {"QP_.hex", false},
        {"QPs.hex.bak", false}, {"QPs.hex", true},  {"QP_12.hex", true}};
    // Each name gets a folder of its own, so a file that counts cannot hide the result for
    // another.
    for (const auto& [name, counts] : names) {
        testing_support::TempDir one;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the search.
        std::ofstream(one.path() + "/" + name) << "0";
        cfg.qp_tables_folder = one.path();
        EXPECT_EQ(FindQpTableFile(cfg), counts) << name;
    }
}

TEST(ValidateEncoderConfig, AQpTablesFolderNeedsTheLoadQpMode) {
    ConfigFile cfg;
    SetEncoderConfigDefaults(cfg);
    // An input file is named so that the tables folder is what the check objects to.
    cfg.yuv_file = "in.yuv";
    cfg.qp_tables_folder = "tables";
    cfg.qp_ctrl_mode = 0;
    try {
        ValidateEncoderConfig(cfg);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "QPTablesFolder can only be specified with Load QP control mode");
    }
    cfg.yuv_file.clear();
    EXPECT_THROW(ValidateEncoderConfig(cfg), std::runtime_error);
}

}  // namespace
