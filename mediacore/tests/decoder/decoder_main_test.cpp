// The decoder application end to end on the stand-ins: a clip fed through the channel's queue is
// decoded for real, every picture reaches the logic peer through the mailbox slot (equal to
// ffmpeg's NV12 frames, in order), the size goes to word 3 and to the registers in order; and the
// ways a run ends.
#include "mediacore/decoder/decoder_main.h"
#include "mediacore/decoder/display_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "mediacore/decoder/clip_feeder.h"
#include "mediacore/decoder/decode_feed.h"
#include "mediacore/decoder/decoder_ctrl.h"
#include "mediacore/encoder/hdr_file.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/logic_peer/logic_peer.h"
#include "platform/phys_mem.h"
#include "platform/testing/sandbox.h"
#include "platform/vcu/kit_decoder.h"

namespace {

using namespace std::chrono_literals;

// The whole file is read in binary mode, so the bytes stay as ffmpeg wrote them. A file that
// cannot be opened gives an empty vector rather than an error.
std::vector<uint8_t> read_nv12(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The logic peer's callback fills this while a test body reads it, so both sides hold m. The
// pictures stand in the order they were taken; width and height are those of the latest one.
struct Taken {
    std::mutex m;
    std::vector<std::vector<uint8_t>> pictures;
    int width = 0;
    int height = 0;
};

class DecoderMain : public ::testing::Test {
  protected:
    // The device node has to exist before a run starts, because decoder_main ends with 1 without
    // it. The feed is registered globally, which is how a run on another thread finds this
    // fixture's queue.
    void SetUp() override {
        root.write("/dev/hwcodecDecodeIP", "");
        set_decode_feed(&feed);
        ASSERT_TRUE(mailbox.map(host::kMailboxPhys, host::kMailboxSize));
    }
    // This also runs after a failed ASSERT has left a test early. The feeder is cancelled and
    // joined first, while the feed it pushes into is still registered; the global pointer is then
    // cleared before the feed dies with the fixture. The wait limits are static, so without the
    // reset those of patient_logic would carry over into later tests.
    void TearDown() override {
        feeder.cancel();
        feeder.wait();
        peer.stop();
        set_decode_feed(nullptr);
        DECODER::DisplayManager::SetWaitLimits(DECODER::DisplayManager::kSlotWaitLimit,
                                               DECODER::DisplayManager::kStoppedWaitLimit);
    }

    // For tests that count every picture: the in-process logic may be starved for longer than
    // the running system's limits on a loaded machine, and a late picture would be dropped.
    static void patient_logic() {
        DECODER::DisplayManager::SetWaitLimits(std::chrono::seconds(30), std::chrono::seconds(30));
    }

    // Makes the H.264 clip, decodes it again with ffmpeg for the expected pictures, and works out
    // the size of one of them. A failing ASSERT in here leaves only this helper, not the test that
    // called it.
    void make_clip(int width, int height, int frames, int fps = 30) {
        clip = root.path() + "/clip.h264";
        // The B-frames make the decoding order differ from the display order, so a later
        // comparison picture by picture also proves the reordering. With a key frame at least
        // every 10 frames, the 12-frame clip runs past one group of pictures.
        ASSERT_TRUE(testing_support::run_quietly(
            "ffmpeg -y -f lavfi -i testsrc=size=" + std::to_string(width) + "x" +
            std::to_string(height) + ":rate=" + std::to_string(fps) + " -frames:v " +
            std::to_string(frames) + " -c:v libx264 -bf 2 -g 10 -pix_fmt yuv420p " + clip));
        // The reference is decoded from the clip and not taken from the test source, because the
        // x264 encoding is lossy and only two decodings of the same stream can be equal byte for
        // byte.
        ASSERT_TRUE(testing_support::run_quietly(
            "ffmpeg -y -i " + clip + " -f rawvideo -pix_fmt nv12 " + root.path() + "/ref.nv12"));
        reference = read_nv12(root.path() + "/ref.nv12");
        // NV12 takes one byte of luma per pixel and half as much again for the interleaved chroma:
        // 1280x720 gives 1382400 bytes, 320x240 gives 115200. The cast comes first so that the
        // whole product is computed as size_t.
        frame_size = static_cast<size_t>(width) * height * 3 / 2;
    }

    void start_peer(bool never_release = false, bool write_ffff = false) {
        logic_peer::LogicPeerOptions o;
        o.slots = {};
        o.release_at_once = true;
        o.never_release = never_release;
        o.write_ffff = write_ffff;
        o.rate = 1000;
        o.register_log = root.path() + "/registers.log";
        // The callback refers to the fixture through this, so the peer must be stopped before the
        // fixture goes, which TearDown does. Each picture is copied, as the vector is only lent
        // for the call.
        o.on_take = [this](uint32_t, const std::vector<uint8_t>& nv12, int w, int h) {
            std::lock_guard<std::mutex> lock(taken.m);
            taken.pictures.push_back(nv12);
            taken.width = w;
            taken.height = h;
        };
        std::string reason;
        ASSERT_TRUE(peer.start(o, &reason)) << reason;
    }

    // Runs decoder_main for channel `ch` on its own thread.
    std::future<int> start_decoder(std::vector<std::string> args) {
        // The strings are captured by value, so the thread owns the storage that argv points into
        // for the whole run; mutable is needed because argv wants writable characters. The async
        // policy forces a real thread, and the destructor of the returned future blocks until the
        // run is over.
        return std::async(std::launch::async, [args]() mutable {
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            return decoder_main(static_cast<int>(argv.size()), argv.data());
        });
    }

    // The log is read from the start on each call, so a test can poll it until enough lines are
    // there. A log that does not exist yet gives no lines.
    std::vector<std::string> register_lines() {
        std::ifstream in(root.path() + "/registers.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Members are destroyed in reverse order: the sandbox is declared first and so outlives the
    // mailbox window, the peer and the feeder that work on it, and the feed likewise outlives the
    // feeder.
    testing_support::SandboxRoot root;
    QueueFeed feed;
    ClipFeeder feeder;
    logic_peer::LogicPeer peer;
    host::PhysWindow mailbox;
    Taken taken;
    std::string clip;
    std::vector<uint8_t> reference;
    size_t frame_size = 0;
};

TEST_F(DecoderMain, PicturesReachTheLogicEqualToFfmpegsWithSizeAndRateAnnounced) {
    patient_logic();
    make_clip(1280, 720, 12);
    start_peer();
    feeder.start(&feed, 1, split_clip(clip, false), 0);
    auto result = start_decoder(channel_arguments(1280, 720, 31, 1, 70));
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(result.get(), 0);
    feeder.wait();
    // Word 3 and the registers: size 1280x720, frame-rate setting 70, channel 1.
    EXPECT_EQ(mailbox.load32(0x20 + 12), 0x02D00500u);
    // Each channel has 16 bytes in the mailbox, channel 0 at 0x10 and channel 1 at 0x20. The upper
    // half of word 0 carries the frame-rate setting; the lower half is shifted out because it is
    // not what is checked here.
    EXPECT_EQ(mailbox.load32(0x20) >> 16, 70u);
    // The log may lag behind the end of the run, so it is polled. The ASSERT also guards the
    // indexing of the first two lines below.
    ASSERT_TRUE(testing_support::wait_until([&] { return register_lines().size() >= 2; }));
    const std::vector<std::string> lines = register_lines();
    // Channel 1 uses the registers ending in 303 and 304, channel 0 those ending in 301 and 302.
    // The rate comes first: 0x46 is 70.
    EXPECT_EQ(lines[0], "F0000303=00000046");
    // The register has the width in the upper half, 0x0500 = 1280, and the height in the lower,
    // 0x02D0 = 720. Word 3 of the mailbox has them the other way round.
    EXPECT_EQ(lines[1], "F0000304=050002D0");
    // The last posting may still be on its way to the peer.
    EXPECT_TRUE(testing_support::wait_until([&] {
        // The lock is held for one look only, so the peer's callback can get in between two polls.
        // The comparison is >= so that a surplus picture ends the wait at once and is then caught
        // by the exact check below.
        std::lock_guard<std::mutex> lock(taken.m);
        return taken.pictures.size() * frame_size >= reference.size();
    }));
    std::lock_guard<std::mutex> lock(taken.m);
    EXPECT_EQ(taken.width, 1280);
    EXPECT_EQ(taken.height, 720);
    // Twelve pictures of 1382400 bytes have to make up the whole reference. This must hold before
    // the loop, which steps through the reference by frame_size and would otherwise run past its
    // end.
    ASSERT_EQ(taken.pictures.size() * frame_size, reference.size());
    for (size_t i = 0; i < taken.pictures.size(); ++i)
        EXPECT_TRUE(std::equal(taken.pictures[i].begin(), taken.pictures[i].end(),
                               reference.begin() + i * frame_size))
            << "picture " << i;
    // The yuv file of the run (a relative name) is made below the device root and stays empty.
    EXPECT_TRUE(root.exists("dec.yuv"));
    EXPECT_EQ(root.read("dec.yuv").size(), 0u);
}

// H.264 codes whole macroblocks of 16 lines, so 1080 lines are coded as 1088. The expected values
// carry the visible height, 0x0438 = 1080, and not 0x0440.
TEST_F(DecoderMain, FullHdAnnouncesTenEightyTwice) {
    patient_logic();
    make_clip(1920, 1080, 3);
    start_peer();
    feeder.start(&feed, 0, split_clip(clip, false), 0);
    auto result = start_decoder(channel_arguments(1920, 1080, 42, 0, 40));
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(result.get(), 0);
    // Height in the upper half, 0x0438 = 1080, and width in the lower, 0x0780 = 1920.
    EXPECT_EQ(mailbox.load32(0x10 + 12), 0x04380780u);
    ASSERT_TRUE(testing_support::wait_until([&] { return register_lines().size() >= 4; }));
    const std::vector<std::string> expected = {"F0000301=00000028", "F0000302=07800438",
                                               "F0000301=00000028", "F0000302=07800438"};
    // The pair of rate (0x28 = 40) and size is expected twice, in this order. The comparison
    // covers the whole log, so a fifth line would fail it too.
    EXPECT_EQ(register_lines(), expected);
    EXPECT_TRUE(testing_support::wait_until([&] {
        std::lock_guard<std::mutex> lock(taken.m);
        return taken.pictures.size() == 3;
    }));
}

TEST_F(DecoderMain, ACallbackErrorEndsOnlyTheRun) {
    make_clip(320, 240, 4);
    start_peer();
    auto args = channel_arguments(320, 240, 30, 0, 30);
    args.push_back("--bitdepth");
    args.push_back("10");  // the kit refuses a 10-bit output in the resolution callback
    feeder.start(&feed, 0, split_clip(clip, false), 0, false);
    // The capture starts before the decoder's thread does and is read only after the run has
    // ended, so the message cannot fall outside it.
    testing::internal::CaptureStderr();
    auto result = start_decoder(args);
    ASSERT_EQ(result.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(result.get(), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Exception caught: Could not configure the output settings"),
              std::string::npos);
    // The process goes on: the next run decodes.
    feeder.cancel();
    // The same feeder and channel serve the second run, so the feeding of the failed one has to be
    // over before start is called again.
    feeder.wait();
    feeder.start(&feed, 0, split_clip(clip, false), 0);
    auto again = start_decoder(channel_arguments(320, 240, 30, 0, 30));
    ASSERT_EQ(again.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(again.get(), 0);
}

TEST_F(DecoderMain, SeiFileGetsTheStreamsSeiMessages) {
    make_clip(320, 240, 3);
    start_peer();
    auto args = channel_arguments(320, 240, 30, 0, 30);
    args.push_back("--sei-file");
    args.push_back(root.path() + "/sei.txt");
    feeder.start(&feed, 0, split_clip(clip, false), 0);
    auto result = start_decoder(args);
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(result.get(), 0);
    // x264 writes its settings as an unregistered user data message (type 5).
    const std::string text = root.read("/sei.txt");
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // check. The payload size is left open, since it depends on the length of the settings text
    // x264 writes.
    EXPECT_EQ(text.rfind("is_prefix: true\nsei_payload_type: 5\nsei_payload_size: ", 0), 0u)
        << text.substr(0, 200);
    EXPECT_FALSE(root.exists("/sei.txt_sync.txt"));  // split input only
}

// With split input the SEI file gets a companion, named by adding _sync.txt, in which each message
// is headed by the number of the picture it belongs to.
TEST_F(DecoderMain, SplitInputAlsoWritesTheSeiPerPictureCompanion) {
    make_clip(320, 240, 3);
    start_peer();
    auto args = channel_arguments(320, 240, 30, 0, 30);
    args.insert(args.end(), {"--split-input", "--sei-file", root.path() + "/sei.txt"});
    feeder.start(&feed, 0, split_clip(clip, false), 0);
    auto result = start_decoder(args);
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(result.get(), 0);
    // The message of the first unit belongs to the first picture decoded.
    const std::string sync = root.read("/sei.txt_sync.txt");
    EXPECT_EQ(sync.rfind("Num Frame: 0\nis_prefix: true\nsei_payload_type: 5\n", 0), 0u)
        << sync.substr(0, 200);
    // The clip has three pictures but its one message comes with the first, so no heading for a
    // second picture may appear.
    EXPECT_EQ(sync.find("Num Frame: 1"), std::string::npos);
    // The same message, unnumbered, in the SEI file itself.
    const std::string sei = root.read("/sei.txt");
    // Cutting the companion after its first line break removes the "Num Frame: 0" heading, and the
    // rest must equal the SEI file exactly. Without a line break npos + 1 wraps to 0 and the whole
    // text is compared.
    EXPECT_EQ(sync.substr(sync.find('\n') + 1), sei);
}

TEST_F(DecoderMain, HdrFileGetsEachPicturesMasteringDisplayAndLightLevel) {
    // The clip is made here because make_clip has no way to pass x264 parameters. No reference is
    // decoded, as this test does not look at the pictures themselves.
    clip = root.path() + "/clip.h264";
    // Chromaticities are in steps of 0.00002 and mastering luminances in steps of 0.0001 cd/m2:
    // 13250 stands for 0.265 and 10000000 for 1000 cd/m2. The light levels after cll= are in whole
    // cd/m2.
    ASSERT_TRUE(testing_support::run_quietly(
        "ffmpeg -y -f lavfi -i testsrc=size=320x240:rate=30 -frames:v 4 -c:v libx264 "
        "-bf 2 -x264-params 'mastering-display=G(13250,34500)B(7500,3000)R(34000,"
        "16000)WP(15635,16450)L(10000000,1):cll=1000,400:colorprim=bt2020:"
        "transfer=smpte2084:colormatrix=bt2020nc' -pix_fmt yuv420p " +
        clip));
    start_peer();
    const std::string hdr = root.path() + "/hdr.json";
    auto args = channel_arguments(320, 240, 30, 0, 30);
    args.insert(args.end(), {"--hdr-file", hdr});
    feeder.start(&feed, 0, split_clip(clip, false), 0);
    auto result = start_decoder(args);
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(result.get(), 0);
    // The messages of the first unit hold for every picture of the sequence.
    for (int picture = 0; picture < 4; ++picture) {
        SCOPED_TRACE(picture);
        // A new record for each picture, so that values read for the one before cannot make this
        // check pass.
        HDRSEIs record;
        ASSERT_TRUE(ReadHDR(hdr, record, picture)) << root.read("/hdr.json");
        ASSERT_TRUE(record.bHasMDCV);
        const AL_TMasteringDisplayColourVolume& m = record.tMDCV;
        EXPECT_EQ(m.display_primaries_x[0], 13250);  // green first, as in the message
        EXPECT_EQ(m.display_primaries_y[0], 34500);
        EXPECT_EQ(m.display_primaries_x[1], 7500);
        // Index 2 is red, the third primary in the message's order of green, blue, red, although
        // the x264 parameter also names blue before red.
        EXPECT_EQ(m.display_primaries_y[2], 16000);
        EXPECT_EQ(m.white_point_x, 15635);
        EXPECT_EQ(m.white_point_y, 16450);
        EXPECT_EQ(m.max_display_mastering_luminance, 10000000u);
        EXPECT_EQ(m.min_display_mastering_luminance, 1u);
        ASSERT_TRUE(record.bHasCLL);
        EXPECT_EQ(record.tCLL.max_content_light_level, 1000);
        EXPECT_EQ(record.tCLL.max_pic_average_light_level, 400);
    }
    HDRSEIs none;
    // Four pictures have the indices 0 to 3, so asking for index 4 must fail. This shows that no
    // extra record was written.
    EXPECT_FALSE(ReadHDR(hdr, none, 4));
    const std::string text = root.read("/hdr.json");
    // 9 is the code for the BT.2020 primaries, which the clip was given through colorprim=bt2020.
    EXPECT_NE(text.find("\"colour_primaries\": 9,"), std::string::npos) << text.substr(0, 300);
}

TEST_F(DecoderMain, MaxFramesEndsTheRunWithTheEndValue) {
    make_clip(320, 240, 10);
    start_peer();
    auto args = channel_arguments(320, 240, 30, 0, 30);
    args.push_back("--max-frames");
    args.push_back("3");
    feeder.start(&feed, 0, split_clip(clip, false), 0, false);
    auto result = start_decoder(args);
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(result.get(), 0);
    // The whole word is compared: the end value replaces the frame-rate setting in the upper half
    // as well, leaving 0x0000FFFF.
    EXPECT_EQ(mailbox.load32(0x10), 0xFFFFu);
    // The end value follows the third posting at once, so the logic may not take that one.
    std::lock_guard<std::mutex> lock(taken.m);
    // The clip has ten pictures, so more than three would mean that the limit did not hold. Fewer
    // than two would mean that a picture before the last posting was lost.
    EXPECT_GE(taken.pictures.size(), 2u);
    EXPECT_LE(taken.pictures.size(), 3u);
}

TEST_F(DecoderMain, HeldSlotDropsButCountsAndALeftOverEndValueIsReset) {
    make_clip(320, 240, 6);
    // Stored before the peer and the decoder start. If the first picture did not reset it, the
    // slot would refuse every picture and the count at the end would be 0 instead of 1.
    mailbox.store32(0x10, 0xFFFF);  // left over by an earlier run: reset by the first picture
    start_peer(false, true);        // the peer answers every take with 0xFFFF
    auto args = channel_arguments(320, 240, 30, 0, 30);
    feeder.start(&feed, 0, split_clip(clip, false), 0);
    auto result = start_decoder(args);
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
    // The run still ends with 0 although the logic took one picture of six: a dropped picture
    // counts as decoded.
    EXPECT_EQ(result.get(), 0);
    std::lock_guard<std::mutex> lock(taken.m);
    EXPECT_EQ(taken.pictures.size(), 1u);  // the first only: then the slot says it takes none
}

TEST_F(DecoderMain, StopBeforeAnyPictureIsNoFrameDecoded) {
    start_peer();
    // No feeder is used, so the test opens the channel itself and sends no data.
    feed.allocate(0);
    auto result = start_decoder(channel_arguments(320, 240, 30, 0, 30));
    // Stopping only once the decoder waits on the queue makes sure that the stop meets a running
    // decoder and not one that is still starting.
    ASSERT_TRUE(testing_support::wait_until([&] { return feed.consumer_ready(0); }));
    testing::internal::CaptureStderr();
    feed.stop(0);
    ASSERT_EQ(result.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(result.get(), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Exception caught: No frame decoded"),
              std::string::npos);
}

TEST_F(DecoderMain, PeerThatNeverReleasesStillLetsTheChannelStop) {
    make_clip(320, 240, 30);
    start_peer(true);
    feeder.start(&feed, 0, split_clip(clip, false), 0, false);
    auto result = start_decoder(channel_arguments(320, 240, 30, 0, 30));
    // Once the first picture has been taken the peer holds the slot for good, so from here on the
    // decoder faces a slot that never becomes free.
    ASSERT_TRUE(testing_support::wait_until([&] {
        std::lock_guard<std::mutex> lock(taken.m);
        return !taken.pictures.empty();
    }));
    const auto stop_at = std::chrono::steady_clock::now();
    feeder.cancel();
    feeder.wait();
    ASSERT_EQ(result.wait_for(30s), std::future_status::ready);
    // The 30 s above only keep a hang from blocking the test; this is the real limit. It counts
    // from the cancel and so includes joining the feeder. The steady clock is not moved by changes
    // of the system time.
    EXPECT_LT(std::chrono::steady_clock::now() - stop_at, 2s);
    EXPECT_EQ(result.get(), 0);
}

TEST_F(DecoderMain, ArgumentErrorsEndTheRunNotTheProcess) {
    // The first, empty word of each list takes the place of the program name in argv[0]; the
    // options start at index 1.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"", "-avc"}, "Exception caught: No input file specified (use -h to get help)"},
        {{"", "--bogus"}, "Exception caught: Unknown option: '--bogus', use --help to get help"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(start_decoder(c.args).get(), 1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos);
    }
    // One channel to begin with and 32 more, each opened by --next-chan, make 33, which is over
    // the limit.
    std::vector<std::string> many = {"", "-in", "x"};
    for (int i = 0; i < 32; ++i) {
        many.push_back("--next-chan");
        many.push_back("-in");
        many.push_back("x");
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(start_decoder(many).get(), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Exception caught: Too many channels"),
              std::string::npos);
    testing::internal::CaptureStdout();
    // Asking for the version is no error: it returns 0 even though no input is named. The capture
    // just keeps the text out of the test's output.
    EXPECT_EQ(start_decoder({"", "--version"}).get(), 0);
    testing::internal::GetCapturedStdout();
}

TEST_F(DecoderMain, EndingCodesOfTheDecoder) {
    make_clip(320, 240, 5);
    // A code of 1 is a warning: it is reported but the run ends with 0. 135 and 130 are errors and
    // become the result themselves, whether they come from the decoder or, like 130, from a frame.
    // A code without a text of its own reads "Unknown error".
    const struct {
        uint32_t frame_error;
        uint32_t error;
        int result;
        const char* message;
    } cases[] = {
        {0, 1, 0, "Warning: Decoder had to conceal some errors in the stream"},
        {0, 135, 135,
         "Codec error: Memory shortage detected (DMA, embedded memory or virtual memory)"},
        {130, 0, 130, "Codec error: Unknown error"},
    };
    start_peer();
    for (const auto& c : cases) {
        AL_Decoder_SetTestCodes(c.frame_error, c.error);
        feeder.start(&feed, 0, split_clip(clip, false), 0);
        testing::internal::CaptureStderr();
        auto result = start_decoder(channel_arguments(320, 240, 30, 0, 30));
        ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
        EXPECT_EQ(result.get(), c.result) << c.message;
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos)
            << c.message;
        // A run that ends on an error may leave units unfed; the feeder has to be finished before
        // the next case starts it again.
        feeder.cancel();
        feeder.wait();
    }
    AL_Decoder_SetTestCodes(0, 0);
}

// Through the engine's controller: a run that ends on its own (a codec error with the first
// picture) returns and frees its channel although no further packet comes and nobody stops it.
TEST_F(DecoderMain, ARunEndingAloneReturnsWithoutAFurtherPacketOrStop) {
    make_clip(320, 240, 3);
    start_peer();
    // The fixture's feed is taken out because the packets of this test go through the controller's
    // own queues.
    set_decode_feed(nullptr);
    DecoderCtrl* ctrl = DecoderCtrl::instance();
    ctrl->StartQueues();
    AL_Decoder_SetTestCodes(0, 135);
    testing::internal::CaptureStderr();
    ASSERT_EQ(ctrl->AllocDecodeChannel(0, 320, 240, 30, 30), 0);
    ASSERT_TRUE(testing_support::wait_until([&] { return ctrl->ConsumerReady(0); }, 30s));
    // The units are pushed without any end or stop after them, so whatever ends the run has to
    // come from the decoder itself.
    for (const AccessUnit& unit : split_clip(clip, false))
        ctrl->PushData(0, unit.data(), static_cast<int>(unit.size()));
    // The channel has to become free before DecodeStop is called below. A failed EXPECT does not
    // leave the test, so the codes are still reset and the channel stopped if the wait times out.
    EXPECT_TRUE(testing_support::wait_until([&] { return !ctrl->Allocated(0); }, 30s));
    AL_Decoder_SetTestCodes(0, 0);
    ctrl->DecodeStop(0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Codec error: Memory shortage"),
              std::string::npos);
}

// Mappings of the /dev/mem stand-in (the logic windows and the DMA arena).
size_t count_window_mappings() {
    // The kernel lists one mapping per line with its path. Looking for a part of the line also
    // finds the device file below the sandbox's root, whose path has a prefix.
    std::ifstream in("/proc/self/maps");
    size_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("/dev/mem") != std::string::npos) ++n;
    return n;
}

// The directory iterator holds a descriptor of its own while it counts. It is part of every count,
// so it cancels out when two counts are compared.
size_t count_descriptors() {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

TEST_F(DecoderMain, HundredRunsKeepDescriptorsAndMappings) {
    testing::internal::CaptureStderr();
    // The ASSERTs leave only this lambda, which is possible because it returns nothing. Each run
    // allocates the channel anew, waits for the decoder and stops it without data, hence the
    // result 1.
    auto one_run = [this] {
        feed.allocate(0);
        auto result = start_decoder(channel_arguments(320, 240, 30, 0, 30));
        ASSERT_TRUE(testing_support::wait_until([&] { return feed.consumer_ready(0); }));
        feed.stop(0);
        ASSERT_EQ(result.wait_for(30s), std::future_status::ready);
        EXPECT_EQ(result.get(), 1);
    };
    one_run();  // the first maps the windows
    const size_t descriptors = count_descriptors();
    const size_t mappings = count_window_mappings();
    for (int i = 0; i < 100; ++i)
        one_run();
    testing::internal::GetCapturedStderr();
    // Only growth matters, so a lower count is accepted. Over 100 runs even one descriptor lost
    // per run would show clearly.
    EXPECT_LE(count_descriptors(), descriptors);
    EXPECT_LE(count_window_mappings(), mappings);
    // Makes sure that the count finds the windows at all; with 0 mappings on both sides the check
    // above would pass without proving anything.
    EXPECT_GE(mappings, 2u);
}

// decoder_main on one channel's words, on the calling thread.
int decoder_main_on(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return decoder_main(static_cast<int>(argv.size()), argv.data());
}

// This test does without the fixture, whose SetUp would create the device node. Only the prefix of
// the message is checked, not the reason after it.
TEST(DecoderMainWindows, MissingDecodeDeviceIsAnError) {
    testing_support::SandboxRoot root;
    testing::internal::CaptureStderr();
    EXPECT_EQ(decoder_main_on(channel_arguments(320, 240, 30, 0, 30)), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Exception caught: "), std::string::npos);
}

}  // namespace

namespace {

// The decode library is set up before the device is opened: a library that cannot be set up ends
// the run with its text and 1.
TEST(DecoderMainLibrary, ALibraryThatCannotBeSetUpEndsTheRunBeforeTheDevice) {
    // Success is 0 and error codes start at 128; the value 1, cast to the enumeration, is an
    // architecture the library refuses.
    EXPECT_EQ(AL_Lib_Decoder_Init(AL_LIB_DECODER_ARCH_HOST), 0u);
    EXPECT_GE(AL_Lib_Decoder_Init(static_cast<AL_ELibDecoderArch>(1)), 128u);
    // The sandbox has no decode device, so opening the device would fail as well. That the message
    // names the library therefore proves which of the two steps comes first.
    testing_support::SandboxRoot root;
    AL_Lib_Decoder_SetTestFailure(true);
    // The failure switch is global, so it is reset in a destructor, which runs however the test
    // ends.
    struct Restore {
        ~Restore() { AL_Lib_Decoder_SetTestFailure(false); }
    } restore;
    testing::internal::CaptureStderr();
    EXPECT_EQ(decoder_main_on(channel_arguments(320, 240, 30, 0, 30)), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Exception caught: Can't setup decode library"), std::string::npos) << err;
}

}  // namespace
