// The channel main loop: buffer counts and source layout, and how runs end: by a stop, by an
// encoder error found during the drain, by a failure of the set-up or the frame loop.
#include "mediacore/encoder/channel_main.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "mediacore/encoder/channel_gate.h"
#include "mediacore/encoder/encoder_errors.h"
#include "mediacore/encoder/encoder_sink.h"
#include "mediacore/tests/support/channel_rig.h"
#include "mediacore/tests/support/fake_encoder_outputs.h"
#include "platform/vcu/kit_picformat.h"

namespace {

using testing_support::ChannelSandbox;
using testing_support::FakeEncoderOutputs;
using testing_support::PeerThread;

// Each test gets a sandbox of its own, a configured device and a 320x192 channel whose bitstream
// file lies inside the sandbox. Tests that run the channel go through start(); the others call
// Init on an EncodeLayer directly and need no thread.
struct ChannelMain : ::testing::Test {
    ChannelSandbox root;
    std::unique_ptr<ConfigFile> cfg = testing_support::channel_config(0, 0, 320, 192);
    CIpDevice device;
    void SetUp() override {
        device.Configure(CIpDeviceParam{});
        cfg->bitstream_file = root.path() + "/Stream.bin";
    }
    // The gate, the encoder hooks and the two stride variables live outside the fixture, so
    // whatever a test sets in them would reach the next one. The stride of 1920 that one test
    // sets, for example, would change the layers set up after it.
    void TearDown() override {
        AllowEncodeEnable(0, false);
        AL_Encoder_TestHooks() = AL_TEncoderTestHooks{};
        sourceStride = -1;
        sourceStrideHeight = -1;
    }
    // Runs the channel on a thread of its own; its outcome.
    std::future<void> start() {
        // The gate is opened before the thread exists. If the new thread opened it, a stop that
        // the test gives right after start() could be overwritten.
        AllowEncodeEnable(cfg->chID, true);
        // An exception leaving the channel is stored in the future and thrown again by get(),
        // which is how the tests see the outcome. The lambda uses the fixture's cfg and device, so
        // both must stay in place until the run is over.
        return std::async(std::launch::async,
                          [this] { SafeChannelMain(*cfg, device, CIpDeviceParam{}, 0); });
    }
};

TEST(BufferCounts, FollowTheBPicturesAndTheGopMode) {
    struct Case {
        AL_EGopCtrlMode mode;
        uint8_t num_b;
        uint32_t streams, sources;
    };
    // Without B pictures both named modes need 4 stream and 2 source buffers. The row with mode 1
    // and two B pictures needs 4 more of each, 8 and 6.
    for (const Case c :
         {Case{AL_GOP_MODE_DEFAULT, 0, 4, 2}, Case{static_cast<AL_EGopCtrlMode>(1), 2, 8, 6},
          Case{AL_GOP_MODE_LOW_DELAY_P, 0, 4, 2}}) {
        ConfigFile cfg;
        SetEncoderConfigDefaults(cfg);
        cfg.settings.chan.gop.mode = c.mode;
        cfg.settings.chan.gop.num_b = c.num_b;
        // The braces widen num_b to int, because a uint8_t would be printed as a character.
        EXPECT_EQ(StreamBufferCount(cfg), c.streams) << c.mode << "/" << int{c.num_b};
        EXPECT_EQ(SourceBufferCount(cfg), c.sources) << c.mode << "/" << int{c.num_b};
    }
}

// The same 4 and 2 as in the rows without B pictures above, but read from the pools that Init
// really builds from the fixture's settings.
TEST_F(ChannelMain, TheSystemsSettingsGiveFourStreamAndTwoSourceBuffers) {
    EncodeLayer layer;
    layer.Init(*cfg, 0, device);
    EXPECT_EQ(layer.streamPool.GetNumBuf(), 4u);
    EXPECT_EQ(layer.srcPool.GetNumBuf(), 2u);
}

// The encoder reads NV12 (8-bit 4:2:0 raster): an NV12 input needs nothing, an I420 input gets a
// converter and a conversion buffer of its own format and size, a 4:2:2 input is refused.
TEST_F(ChannelMain, TheLayerSetUpDecidesTheSourceFormat) {
    const TFourCC nv12 = FOURCC('N', 'V', '1', '2');
    struct Case {
        TFourCC input;
        bool converted;
        const char* error;
    };
    const Case cases[] = {
        {nv12, false, nullptr},
        {FOURCC('I', '4', '2', '0'), true, nullptr},
        {FOURCC('N', 'V', '1', '6'), false, "Can't find a conversion function suitable for format"},
        {FOURCC('Y', 'U', 'Y', '2'), false, "Can't find a conversion function suitable for format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        cfg->input_fourcc = c.input;
        // A new layer for each case, so that a converter made for the I420 input can't show up in
        // the case after it.
        EncodeLayer layer;
        try {
            layer.Init(*cfg, 0, device);
            // Reached only when Init accepts the input, so a case that expects a refusal fails
            // here.
            EXPECT_FALSE(c.error);
        } catch (const std::runtime_error& e) {
            ASSERT_TRUE(c.error) << e.what();
            EXPECT_STREQ(e.what(), c.error);
            // After a refusal there is no finished layer to look at, so the checks below are
            // skipped.
            continue;
        }
        EXPECT_EQ(layer.source_fourcc, nv12);
        EXPECT_EQ(layer.converter != nullptr, c.converted);
        // ASSERT and not EXPECT, because the buffer is handed to the AL_PixMapBuffer calls below
        // and must exist there.
        ASSERT_EQ(layer.conversion != nullptr, c.converted);
        if (c.converted) {
            EXPECT_EQ(AL_PixMapBuffer_GetFourCC(layer.conversion.get()), c.input);
            EXPECT_EQ(AL_PixMapBuffer_GetDimension(layer.conversion.get()).iWidth, 320);
        }
        // The source pool holds NV12 for an I420 input too: the conversion buffer has the input's
        // format, the pool the format the encoder reads. The reference taken here is given up
        // again before the layer goes.
        AL_TBuffer* b = layer.srcPool.GetBuffer();
        EXPECT_EQ(AL_PixMapBuffer_GetFourCC(b), nv12);
        AL_Buffer_Unref(b);
    }
}

TEST_F(ChannelMain, AStrideBelowTheSmallestPitchIsRefused) {
    cfg = testing_support::channel_config(0, 0, 3840, 2160, 30, 20000);
    // Set before Init, which checks it. A row of 3840 8-bit luma samples takes 3840 bytes, so 1920
    // is too small, and the message must name both numbers.
    sourceStride = 1920;
    EncodeLayer layer;
    try {
        layer.Init(*cfg, 0, device);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "g_Stride(1920) must be higher or equal than iPitch(3840)");
    }
}

TEST_F(ChannelMain, ChromaStartsOnAMultipleOfEightRows) {
    // 1080 is 135 times 8 and stays as it is; 1082 is rounded up to 136 times 8, which is 1088.
    for (const auto& [height, rows] : {std::pair<int, int>{1080, 1080}, {1082, 1088}}) {
        cfg = testing_support::channel_config(0, 0, 1920, height);
        EncodeLayer layer;
        layer.Init(*cfg, 0, device);
        EXPECT_EQ(layer.chroma_rows, rows);
        AL_TBuffer* b = layer.srcPool.GetBuffer();
        // The chroma plane's offset is the pitch times the rounded row count, so with 1082 rows it
        // starts six rows after the last luma row.
        EXPECT_EQ(AL_PixMapBuffer_GetPlaneOffset(b, AL_PLANE_UV), layer.source_pitch * rows);
        AL_Buffer_Unref(b);
    }
}

// Choosing a layer's input by index: a second input of another size resizes the layer, the main
// input brings the size back, and an index past the list is refused with the current input kept.
TEST_F(ChannelMain, SelectInputSwitchesBetweenTheListedInputs) {
    DynamicInput second;
    second.file_name = "second.yuv";
    second.width = 640;
    second.height = 360;
    cfg->dynamic_inputs.push_back(second);
    EncodeLayer layer;
    layer.Init(*cfg, 0, device);
    // Entry 0 is the main input from the settings, entry 1 the one added above.
    ASSERT_EQ(layer.inputs.size(), 2u);
    // A reference, not a copy: SelectInput writes the new size into cfg, and the checks below must
    // see it change.
    const AL_TEncChanParam& chan = cfg->settings.chan;
    layer.SelectInput(*cfg, 1);
    EXPECT_EQ(layer.current_input, 1);
    EXPECT_EQ(chan.width, 640);
    EXPECT_EQ(chan.height, 360);
    EXPECT_EQ(chan.src_width, 640);
    EXPECT_EQ(chan.src_height, 360);
    layer.SelectInput(*cfg, 0);
    EXPECT_EQ(chan.width, 320);
    EXPECT_EQ(chan.src_height, 192);
    // One index just past the two entries and one below zero.
    for (const int bad : {2, -1}) {
        try {
            layer.SelectInput(*cfg, bad);
            ADD_FAILURE() << bad << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid source input index!");
        }
        // Input 0 was the last one accepted, so its width must still stand after the refused call.
        EXPECT_EQ(chan.width, 320) << bad;
    }
}

TEST_F(ChannelMain, AnErrorFoundDuringTheDrainLeavesAsCodecError) {
    PeerThread peer;
    ASSERT_TRUE(peer.ok()) << peer.reason();
    FakeEncoderOutputs outputs;
    // Armed before the run starts; the error must then come out of the drain that follows the
    // stop, not out of the frame loop.
    AL_Encoder_TestHooks().drain_error = AL_ERR_CHAN_CREATION_LOAD_DISTRIBUTION;
    std::future<void> run = start();
    // Five filled pictures show that the run is past its set-up and inside the frame loop when the
    // gate is closed.
    ASSERT_TRUE(testing_support::wait_until([&] { return peer.counters(0).filled >= 5; }));
    AllowEncodeEnable(0, false);
    ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    try {
        run.get();
        ADD_FAILURE() << "no error";
    } catch (const codec_error& e) {
        EXPECT_EQ(e.Code(), AL_ERR_CHAN_CREATION_LOAD_DISTRIBUTION);
    }
}

TEST_F(ChannelMain, AFailedStreamReturnEndsTheRunWithACodecError) {
    PeerThread peer;
    ASSERT_TRUE(peer.ok()) << peer.reason();
    FakeEncoderOutputs outputs;
    EncoderSinkTestHooksInstance().fail_stream_returns = 1;
    std::future<void> run = start();  // ends by itself: the hand-over sees the stored error
    ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // Put back by hand, since TearDown resets the encoder's hooks but not those of the sink.
    EncoderSinkTestHooksInstance().fail_stream_returns = 0;
    try {
        run.get();
        ADD_FAILURE() << "no error";
    } catch (const codec_error& e) {
        // Only a lower bound is checked; the exact code is left open.
        EXPECT_GE(e.Code(), 128);
    }
}

TEST_F(ChannelMain, NPostedPicturesGiveNMinusOneUnits) {
    FakeEncoderOutputs outputs;
    // Counts the "record" calls among those the fake outputs have taken, one for each unit.
    auto units = [&] {
        int n = 0;
        for (const auto& c : outputs.taken())
            n += c.callee == "record";
        return n;
    };
    // The logic: releases the first N-1 postings, keeps the N-th until the channel has handed
    // its picture to the encoder (its predecessor's unit shows), then the channel is stopped.
    constexpr int kPosts = 12;
    // Shared between the logic thread and the test's own thread, hence atomic.
    std::atomic<int> posts{0};
    std::atomic<bool> quit{false};
    std::thread logic([&] {
        // The flag ends the loop if the channel never reaches the twelfth posting; otherwise the
        // return below does.
        while (!quit) {
            if (MailboxLoad(0) == kSlotPosted) {
                // The twelfth posting is counted but not released, so the slot stays taken and the
                // channel can't post a thirteenth picture.
                if (++posts == kPosts) return;
                MailboxStore(0, kSlotFree);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::future<void> run = start();
    const bool handed = testing_support::wait_until(
        [&] { return posts == kPosts && units() >= kPosts - 3; }, std::chrono::seconds(30));
    AllowEncodeEnable(0, false);
    quit = true;
    // Joined before the first ASSERT, because an ASSERT leaves the function and destroying a
    // std::thread that is still joinable ends the process.
    logic.join();
    ASSERT_TRUE(handed);
    ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    run.get();
    // Twelve postings with eleven released give eleven units; the picture that was never released
    // gives none.
    EXPECT_EQ(units(), kPosts - 1);
    EXPECT_EQ(MailboxLoad(0), kSlotStopped);
}

TEST_F(ChannelMain, FailuresOfTheSetUpAndTheFrameLoopStillEndTheRun) {
    PeerThread peer;
    ASSERT_TRUE(peer.ok()) << peer.reason();
    FakeEncoderOutputs outputs;
    struct Case {
        const char* name;
        std::function<void()> arm;
    };
    // Each entry makes another stage fail: the frame loop, the creation of the encoder, and the
    // hook that runs before encoding is enabled. The last throws the same type and text as
    // SelectInput does for a bad index.
    const Case cases[] = {
        {"encoder refuses a picture", [] { AL_Encoder_TestHooks().fail_process = true; }},
        {"encoder cannot be created",
         [] { AL_Encoder_TestHooks().force_create_code = AL_ERR_NO_MEMORY; }},
        {"input switch to a missing input",
         [] {
             g_before_encode_enable = [](int) {
                 throw std::runtime_error("Invalid source input index!");
             };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arm();
        std::future<void> run = start();
        ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_ANY_THROW(run.get());
        // Everything that was armed is cleared inside the loop, so each case fails for its own
        // reason alone. The gate is closed as well, since start() opens it again.
        AL_Encoder_TestHooks() = AL_TEncoderTestHooks{};
        g_before_encode_enable = nullptr;
        AllowEncodeEnable(0, false);
    }
}

}  // namespace
