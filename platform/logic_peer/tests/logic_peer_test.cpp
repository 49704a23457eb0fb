// The simulated logic against a posting thread that follows the encoder's picture hand-over, and
// its test controls.
#include "platform/logic_peer/logic_peer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <thread>

#include "platform/host_paths.h"
#include "platform/logic_peer/peer_options.h"
#include "platform/phys_mem.h"
#include "platform/testing/child_process.h"
#include "platform/vcu/kit_meta.h"
#include "platform/vcu/tests/support/kit_rig.h"

namespace {

using kit_testing::EncoderRig;
using kit_testing::RigOptions;

// Byte offset in the mailbox of the slot whose counts the peer keeps at index 2.
constexpr uint32_t kSlot2 = 0x060;

// Posts one buffer in a slot the way the encoder's picture hand-over does; false when the wait
// ended without posting. `first` resets the state word as the first picture of a run does.
bool post(const host::PhysWindow& mailbox, uint32_t slot, AL_TBuffer* buffer, bool first) {
    // The slot's words are 32 bits wide, so the cast keeps only the low half of the physical
    // address; the buffer has to lie below 4 GiB.
    const uint32_t y = static_cast<uint32_t>(AL_Buffer_GetPhysicalAddress(buffer));
    const uint32_t uv =
        y + static_cast<uint32_t>(AL_PixMapBuffer_GetPlaneOffset(buffer, AL_PLANE_UV));
    // Clears what an earlier run left, such as the 1 that stays behind with never_release;
    // otherwise the loop below would wait out its ten seconds.
    if (first) mailbox.store32(slot, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(10));
        const uint32_t state = mailbox.load32(slot);
        if (state == 0) {
            // Both plane addresses go in before the state word, because a 1 there hands the slot
            // to the peer, which must then find them complete.
            mailbox.store32(slot + 4, y);
            mailbox.store32(slot + 8, uv);
            mailbox.store32(slot, 1);
            return true;
        }
        // A state of 1 means the last posting is still pending and is worth waiting for. Any other
        // value, such as the 2 that write_two leaves, ends the wait at once instead of at the
        // deadline.
        if (state != 1) return false;
    }
    return false;
}

// The sandbox is declared before the window, so it is set up before SetUp maps the mailbox and is
// still there when the window is destroyed.
struct PeerFixture : ::testing::Test {
    kit_testing::KitSandbox root;
    host::PhysWindow mailbox;
    void SetUp() override { ASSERT_TRUE(mailbox.map(host::kMailboxPhys, host::kMailboxSize)); }
};

// Posts 30 pictures but encodes 29, then decodes the delivered units and expects the peer's
// numbers 1 to 29 in order. A lost, repeated or swapped picture would show up as a different list.
TEST_F(PeerFixture, PostingThreadReadsBackTheSequenceNumbersFromTheUnits) {
    RigOptions o;
    o.width = 320;
    o.height = 192;
    EncoderRig rig(o);
    logic_peer::LogicPeerOptions options;
    options.rate = 240;  // a fast clock keeps the test short
    logic_peer::LogicPeer peer;
    std::string reason;
    ASSERT_TRUE(peer.start(options, &reason)) << reason;

    constexpr int kPictures = 30;
    // A failed ASSERT in here only leaves the lambda; the test body still joins the thread and
    // carries on with its own checks.
    std::thread channel([&] {
        for (int counter = 0; counter < kPictures; ++counter) {
            AL_TBuffer* buffer = rig.source_pool().GetBuffer();
            ASSERT_TRUE(post(mailbox, kSlot2, buffer, counter == 0));
            // The first picture of a run is posted but not encoded.
            if (counter > 0) {
                // Submitted straight after the posting, without waiting for the slot to go back to
                // 0, so the picture may not be written yet at this point.
                ASSERT_TRUE(AL_Encoder_Process(rig.encoder(), buffer, nullptr));
            }
            // Gives up the reference this loop got from the pool, for the first picture as well,
            // which never goes to the encoder.
            AL_Buffer_Unref(buffer);
        }
        // Each picture is read once the logic has written it, without waiting for the next one
        // or the flush: the last one too.
        ASSERT_TRUE(testing_support::wait_until([&] {
            // The list of units is filled while this thread polls it, so its size is read under
            // the record's own mutex.
            std::lock_guard<std::mutex> lock(rig.delivered().m);
            return rig.delivered().unit_sizes.size() == static_cast<size_t>(kPictures - 1);
        }));
        // Checked before the flush, so all 30 pictures must have been filled by the running clock
        // and none by the flush.
        EXPECT_EQ(peer.counters(2).filled, static_cast<uint32_t>(kPictures));
        rig.flush();
    });
    channel.join();
    ASSERT_TRUE(rig.wait_end());
    peer.stop();
    EXPECT_EQ(peer.counters(2).filled, static_cast<uint32_t>(kPictures));
    EXPECT_EQ(peer.counters(0).filled, 0u) << "only the posted slot is served";
    const std::vector<int64_t> numbers =
        kit_testing::decode_sequence_numbers(rig.delivered().bytes, false);
    std::vector<int64_t> expected(kPictures - 1);
    // Counts up from 1, giving 1 to 29: the number 0 went with the first picture, which was posted
    // but not encoded.
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(numbers, expected);
}

// The two addresses belong to no buffer allocated here. The peer has to count the posting as
// unknown and still set the state back to 0, or a posting thread would stay stuck on that slot.
TEST_F(PeerFixture, UnknownAddressIsReleasedUnwritten) {
    logic_peer::LogicPeer peer;
    std::string reason;
    ASSERT_TRUE(peer.start({}, &reason)) << reason;
    mailbox.store32(0x050 + 4, 0x12345000);
    mailbox.store32(0x050 + 8, 0x12400000);
    mailbox.store32(0x050, 1);
    ASSERT_TRUE(testing_support::wait_until([&] { return mailbox.load32(0x050) == 0; }));
    // Read without a further wait, so the peer must raise its count before it releases the slot.
    EXPECT_EQ(peer.counters(1).unknown, 1u);
    EXPECT_EQ(peer.counters(1).filled, 0u);
}

// Both controls still fill the buffer once and differ only in the state word left afterwards: 1
// when the slot is never released, 2 when write_two is set.
TEST_F(PeerFixture, TestControlsNeverReleaseAndWriteTwo) {
    AL_TAllocator* a = AL_DmaAlloc_Create("/dev/hwcodecIP");
    AL_TBuffer* b = AL_PixMapBuffer_Create_And_Allocate(a, nullptr, {256, 64},
                                                        FOURCC('N', 'V', '1', '2'), "input");
    struct Case {
        bool never_release, write_two;
        uint32_t expected_state;
    };
    // Each round starts a new peer, so its filled count begins at 0 again, while the mailbox and
    // the buffer are shared by both rounds.
    for (const Case& c : {Case{true, false, 1}, Case{false, true, 2}}) {
        logic_peer::LogicPeerOptions options;
        options.never_release = c.never_release;
        options.write_two = c.write_two;
        logic_peer::LogicPeer peer;
        std::string reason;
        ASSERT_TRUE(peer.start(options, &reason)) << reason;
        ASSERT_TRUE(post(mailbox, 0, b, true));
        ASSERT_TRUE(testing_support::wait_until([&] { return peer.counters(0).filled == 1; }));
        // The state is already 1 from the posting, so the check below would pass at once; the
        // pause gives the peer time to release the slot if it were going to.
        if (c.never_release) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(
            testing_support::wait_until([&] { return mailbox.load32(0) == c.expected_state; }));
        peer.stop();
    }
    AL_Buffer_Destroy(b);
    AL_Allocator_Destroy(a);
}

TEST_F(PeerFixture, RawNv12FileFramesAreScaledIntoTheBuffer) {
    // Two 64x32 frames: luma 50, then luma 200.
    const std::string path = root.path() + "/in.nv12";
    {
        std::ofstream out(path, std::ios::binary);
        for (uint8_t luma : {50, 200}) {
            out << std::string(64 * 32, static_cast<char>(luma));
            // The interleaved chroma plane has the full width in bytes and half the rows, 64 x 16
            // here; 128 is neutral, so the frames are plain grey.
            out << std::string(64 * 16, static_cast<char>(128));
        }
    }
    AL_TAllocator* a = AL_DmaAlloc_Create("/dev/hwcodecIP");
    AL_TBuffer* b = AL_PixMapBuffer_Create_And_Allocate(a, nullptr, {256, 64},
                                                        FOURCC('N', 'V', '1', '2'), "input");
    logic_peer::LogicPeerOptions options;
    options.input_file = path;
    // A raw file has no header, so its size must be given. At 64x32 a frame takes 2048 + 1024 =
    // 3072 bytes, which makes the 6144 bytes written above two frames.
    options.input_width = 64;
    options.input_height = 32;
    logic_peer::LogicPeer peer;
    std::string reason;
    ASSERT_TRUE(peer.start(options, &reason)) << reason;
    // Three pictures from a file of two frames: the expected luma runs 50, 200, 50, the last one
    // showing that the file starts over.
    for (int picture = 0; picture < 3; ++picture) {
        ASSERT_TRUE(post(mailbox, 0, b, picture == 0));
        // The buffer may be read only after the count has gone up; the posting itself returns
        // before the picture is written.
        ASSERT_TRUE(testing_support::wait_until(
            [&] { return peer.counters(0).filled == static_cast<uint32_t>(picture + 1); }));
        const uint8_t* y = AL_Buffer_GetData(b);
        // Row 32, column 100 of a 256 byte wide plane lies outside what an unscaled 64x32 copy
        // would cover, so the value also shows the scaling. The tolerance of 2 leaves room for
        // rounding.
        EXPECT_NEAR(y[256 * 32 + 100], picture == 1 ? 200 : 50, 2) << picture;  // repeats
    }
    peer.stop();
    AL_Buffer_Destroy(b);
    AL_Allocator_Destroy(a);
}

// One peer takes both refused starts, so a refusal must leave it able to be started again and to
// give the new reason.
TEST(LogicPeer, RefusesTheDeviceRootAndUnreadableInput) {
    testing_support::SandboxRoot root;
    logic_peer::LogicPeer peer;
    std::string reason;
    logic_peer::LogicPeerOptions missing;
    missing.input_file = root.path() + "/absent.mp4";
    EXPECT_FALSE(peer.start(missing, &reason));
    EXPECT_NE(reason.find("absent.mp4"), std::string::npos);
    // The device root outlives this test's objects, so the sandbox's value is kept and put back
    // before the sandbox goes away.
    const std::string previous = host::device_root();
    host::set_device_root("/");
    EXPECT_FALSE(peer.start({}, &reason));
    EXPECT_NE(reason.find("never maps the real /dev/mem"), std::string::npos);
    host::set_device_root(previous);
}

}  // namespace

namespace {

// Needs an ffmpeg with libx264 on the path. The color source runs at 25 pictures per second by
// default, so 0.2 s gives 5 frames and the 8 postings below run past the end of the file.
TEST_F(PeerFixture, DecodedFileFramesAreScaledIntoTheBuffer) {
    const std::string path = root.path() + "/white.mp4";
    ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i color=c=white:s=160x120:d=0.2 -c:v "
                           "libx264 -pix_fmt yuv420p '" +
                           path + "' </dev/null")
                              .c_str()),
              0);
    AL_TAllocator* a = AL_DmaAlloc_Create("/dev/hwcodecIP");
    AL_TBuffer* b = AL_PixMapBuffer_Create_And_Allocate(a, nullptr, {256, 64},
                                                        FOURCC('N', 'V', '1', '2'), "input");
    logic_peer::LogicPeerOptions options;
    // No input size is set, unlike for raw frames: the container carries its own.
    options.input_file = path;
    logic_peer::LogicPeer peer;
    std::string reason;
    ASSERT_TRUE(peer.start(options, &reason)) << reason;
    for (int picture = 0; picture < 8; ++picture) {  // more pictures than the file: it repeats
        ASSERT_TRUE(post(mailbox, 0, b, picture == 0));
        ASSERT_TRUE(testing_support::wait_until(
            [&] { return peer.counters(0).filled == static_cast<uint32_t>(picture + 1); }));
    }
    peer.stop();
    // Column 200 lies beyond the clip's 160 columns, so a copy without scaling would not reach it.
    // White in video range has a luma of about 235, hence a limit of 200.
    EXPECT_GT(AL_Buffer_GetData(b)[256 * 32 + 200], 200);  // white, all across the buffer
    AL_Buffer_Destroy(b);
    AL_Allocator_Destroy(a);
}

// How long a program asked to end may take to be gone.
constexpr std::chrono::seconds kEndWait{60};

// Runs the built program as a child process on the same sandbox, so the mailbox mapped here and
// the one it watches are the same file.
TEST_F(PeerFixture, ProgramServesTheSlotsUntilInterrupted) {
    AL_TAllocator* a = AL_DmaAlloc_Create("/dev/hwcodecIP");
    AL_TBuffer* b = AL_PixMapBuffer_Create_And_Allocate(a, nullptr, {256, 64},
                                                        FOURCC('N', 'V', '1', '2'), "input");
    testing_support::ChildProcess program;
    ASSERT_TRUE(program.start({testing_support::build_dir() + "/bin/logic_peer", "--rate", "100"},
                              {{"PEMO_DEVICE_ROOT", root.path()}}, root.path() + "/peer.log"));
    ASSERT_TRUE(testing_support::wait_until(
        [&] { return program.output().find("watching") != std::string::npos; }));
    // The second and third postings succeed only once the one before was released, and the wait
    // below covers the third. The signal therefore comes after all three were served, and the
    // counts in the log are exact.
    for (int picture = 0; picture < 3; ++picture)
        ASSERT_TRUE(post(mailbox, 0x070, b, picture == 0));
    ASSERT_TRUE(testing_support::wait_until([&] { return mailbox.load32(0x070) == 0; }));
    kill(program.pid(), SIGTERM);
    // A deadline, not a speed: on two busy cores the sanitizers' exit alone takes seconds.
    ASSERT_NE(program.wait_exit(kEndWait), -1) << program.output();
    EXPECT_NE(program.output().find("slot 0x070: 3 filled, 0 unknown, 3 released"),
              std::string::npos)
        << program.output();
    AL_Buffer_Destroy(b);
    AL_Allocator_Destroy(a);
}

// Started to follow the programme, the program takes the rate the engine's channel settings name
// and releases the slot no faster than that: five postings at 10 per second span at least four
// periods, although it was started at 240.
TEST_F(PeerFixture, ProgramFollowsTheProgrammesRate) {
    AL_TAllocator* a = AL_DmaAlloc_Create("/dev/hwcodecIP");
    AL_TBuffer* b = AL_PixMapBuffer_Create_And_Allocate(a, nullptr, {256, 64},
                                                        FOURCC('N', 'V', '1', '2'), "input");
    root.write("tmp/encode_0.cfg", "[RATE_CONTROL]\nFrameRate=10\nBitRate=2048\n");
    testing_support::ChildProcess program;
    ASSERT_TRUE(program.start(
        {testing_support::build_dir() + "/bin/logic_peer", "--rate", "240", "--follow-programme"},
        {{"PEMO_DEVICE_ROOT", root.path()}}, root.path() + "/peer.log"));
    // The clock below starts only after the program reports the new rate; before that the postings
    // could still be served at 240 per second.
    ASSERT_TRUE(testing_support::wait_until([&] {
        return program.output().find("the programme runs at 10 pictures/s") != std::string::npos;
    })) << program.output();
    const auto start = std::chrono::steady_clock::now();
    for (int picture = 0; picture < 5; ++picture)
        ASSERT_TRUE(post(mailbox, 0x000, b, picture == 0));
    ASSERT_TRUE(testing_support::wait_until([&] { return mailbox.load32(0x000) == 0; }));
    // Four periods of 100 ms are 400 ms, less 10 ms of tolerance. At the starting rate of 240 the
    // five postings would be through in about 21 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(390));
    kill(program.pid(), SIGTERM);
    EXPECT_NE(program.wait_exit(kEndWait), -1) << program.output();
    AL_Buffer_Destroy(b);
    AL_Allocator_Destroy(a);
}

}  // namespace

namespace {

TEST(PeerOptions, ValuesInRangeOrARefusalWithItsReason) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    // The pairs mark the limits: 640 is taken as a width but the odd 641 is not, and capture 4 is
    // taken but 5 is not. "nan" and "60fps" would get past a plain strtod call, yet must be
    // refused.
    const Case cases[] = {
        {{}, true},
        {{"--rate", "30", "--input", "a.mp4", "--never-release"}, true},
        {{"--input", "a.nv12", "--input-size", "640x360", "--write-two"}, true},
        {{"--rate", "0"}, false},
        {{"--rate", "nan"}, false},
        {{"--rate", "60fps"}, false},
        {{"--rate"}, false},
        {{"--input-size", "641x360"}, false},
        {{"--input-size", "640x360x2"}, false},
        {{"--loop"}, false},
        {{"--capture", "0=prog.wav", "--capture", "4=in4.wav"}, true},
        {{"--capture", "5=a.wav"}, false},
        {{"--capture", "1="}, false},
        {{"--capture", "x=a.wav"}, false},
        {{"--capture"}, false},
    };
    for (const Case& c : cases) {
        logic_peer::LogicPeerOptions o;
        std::string reason;
        EXPECT_EQ(logic_peer::parse_peer_options(c.args, &o, &reason), c.ok)
            << (c.args.empty() ? "" : c.args[0]);
        // The reason is filled exactly when the options are refused; each case starts with an
        // empty string, so nothing carries over.
        EXPECT_EQ(reason.empty(), c.ok);
    }
    logic_peer::LogicPeerOptions o;
    std::string reason;
    ASSERT_TRUE(logic_peer::parse_peer_options({"--rate", "29.97"}, &o, &reason));
    EXPECT_DOUBLE_EQ(o.rate, 29.97);
    // Only the first "=" separates the channel from the path, so a path may itself contain one.
    ASSERT_TRUE(logic_peer::parse_peer_options({"--capture", "2=/a/b=c.wav"}, &o, &reason));
    EXPECT_EQ(o.captures.at(2), "/a/b=c.wav");
}

}  // namespace
