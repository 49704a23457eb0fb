// What the encoder sinks take from the settings beyond plain encoding: the dynamic-commands file,
// region-of-interest tables (a disabled picture keeps its cleared table; a missing file ends the
// run and gives the table back), and the look-ahead sink in front of the encoder sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>

#include "mediacore/encoder/channel_main.h"
#include "mediacore/encoder/encoder_sink.h"
#include "mediacore/tests/support/channel_rig.h"

namespace {

using testing_support::ChannelSandbox;

// Counts the buffers that arrive and leaves out a null one, which marks the end of the stream. The
// counter is atomic because the sink may be called from a thread other than the test's.
struct FeatureStreamCounter : IFrameSink {
    std::atomic<int> streams{0};
    void ProcessFrame(AL_TBuffer* b) override { streams += b != nullptr; }
};

// Holds the sandbox, a 320x192 configuration for channel 0, the device and the buffer layer. The
// tests create their sinks as locals, so these are destroyed before the layer and device they use.
struct Features : ::testing::Test {
    ChannelSandbox root;
    std::unique_ptr<ConfigFile> cfg = testing_support::channel_config(0, 0, 320, 192);
    CIpDevice device;
    EncodeLayer layer;
    void SetUp() override { device.Configure(CIpDeviceParam{}); }
    // Feeds `n` pictures, then the end; waits for the done callback.
    void encode(IEncoderSink& first, EncoderSink& sink, int n) {
        std::atomic<bool> done{false};
        // The callback sits on the encoder sink even when pictures enter through the look-ahead
        // sink, so the wait covers both passes.
        sink.m_done = [&] { done = true; };
        for (int i = 0; i < n; ++i) {
            AL_TBuffer* source = layer.srcPool.GetBuffer();
            ASSERT_NE(source, nullptr);
            first.PreprocessFrame();
            first.ProcessFrame(source);
            // Drops the reference that came with GetBuffer; from here on the buffer lives only by
            // references taken elsewhere, and the pool can reuse it once those are gone.
            AL_Buffer_Unref(source);
        }
        // The null frame that ends the stream takes the same two steps as a picture.
        first.PreprocessFrame();
        first.ProcessFrame(nullptr);
        ASSERT_TRUE(
            testing_support::wait_until([&] { return done.load(); }, std::chrono::seconds(20)));
    }
};

TEST_F(Features, TheCommandsFileChangesTheBitRateAtItsPicture) {
    cfg->cmd_file = root.path() + "/cmds.txt";
    // The number before the colon is the picture the command belongs to; four pictures are fed so
    // that picture 2 is reached.
    std::ofstream(cfg->cmd_file) << "2:BR=1000\n";
    layer.Init(*cfg, 0, device);
    EncoderSink sink(*cfg, device.GetScheduler(), device.GetAllocator());
    layer.PushStreamBuffers(*cfg, sink, nullptr);
    encode(sink, sink, 4);
    const std::vector<std::string> log = AL_Encoder_GetCommandLog(sink.encoder());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("SetBitRate"), std::string::npos) << log[0];
}

TEST_F(Features, AMissingCommandsFileIsRefusedAtCreation) {
    cfg->cmd_file = root.path() + "/none.txt";
    // The constructor itself has to throw, so no layer or stream buffers are set up.
    EXPECT_THROW(EncoderSink(*cfg, device.GetScheduler(), device.GetAllocator()),
                 std::runtime_error);
}

TEST_F(Features, ADisabledRoiPictureHandsItsClearedTableAndKeepsTheReference) {
    cfg->qp_ctrl_mode = 2;  // ROI_QP
    cfg->roi_file = root.path() + "/roi.txt";
    std::ofstream(cfg->roi_file) << "frame 0 RoiDisable\n";
    layer.Init(*cfg, 0, device);
    EncoderSink sink(*cfg, device.GetScheduler(), device.GetAllocator());
    layer.PushStreamBuffers(*cfg, sink, nullptr);
    AL_TBuffer* table = sink.qp.Prepare(0);
    ASSERT_NE(table, nullptr);
    // The caller holds the only reference, and therefore has to release the table below.
    EXPECT_EQ(AL_Buffer_GetRefCount(table), 1);
    // The check starts behind the first 64 bytes. The 240 bytes that follow match one per 16x16
    // block: 320/16 = 20 across times 192/16 = 12 down.
    const uint8_t* blocks = AL_Buffer_GetData(table) + 64;
    EXPECT_TRUE(std::all_of(blocks, blocks + 240, [](uint8_t b) { return b == 0; }));
    AL_Buffer_Unref(table);
    // Pictures with regions encode with their tables.
    std::ofstream(cfg->roi_file) << "frame 0\n0:0,64x64,HIGH_QUALITY\n";
    encode(sink, sink, 3);
}

TEST_F(Features, AMissingRoiFileEndsThePictureAndGivesTheTableBack) {
    cfg->qp_ctrl_mode = 2;
    cfg->roi_file = root.path() + "/missing.txt";
    layer.Init(*cfg, 0, device);
    EncoderSink sink(*cfg, device.GetScheduler(), device.GetAllocator());
    layer.PushStreamBuffers(*cfg, sink, nullptr);
    const uint32_t tables = layer.qpPool.GetNumBuf();
    // One turn more than the pool has tables: if a failed Prepare kept its table, the last turn
    // would find none left.
    for (uint32_t i = 0; i < tables + 1; ++i) {
        try {
            sink.qp.Prepare(static_cast<int>(i));
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Error loading ROI file.");
        }
    }
}

TEST_F(Features, TheLookAheadSinkPassesEveryPictureOnInOrderAndEndsTheStream) {
    cfg->look_ahead = 3;
    layer.Init(*cfg, 0, device);
    EncoderSink sink(*cfg, device.GetScheduler(), device.GetAllocator());
    EncoderLookAheadSink look_ahead(&sink, *cfg, device.GetScheduler(), device.GetAllocator());
    layer.PushStreamBuffers(*cfg, sink, &look_ahead);
    auto counting = std::make_unique<FeatureStreamCounter>();
    // The reference is taken before the move because the sink owns the counter afterwards; it
    // stays valid as long as the sink keeps that output.
    FeatureStreamCounter& count = *counting;
    sink.BitstreamOutput = std::move(counting);
    encode(look_ahead, sink, 10);
    // Ten pictures against a look-ahead of 3: the last ones are still waiting when the null frame
    // arrives, so a full count also needs the flush to pass them on.
    EXPECT_EQ(count.streams.load(), 10);
    EXPECT_EQ(sink.GetLastError(), AL_SUCCESS);
    EXPECT_EQ(look_ahead.GetLastError(), AL_SUCCESS);
}

// At the end the look-ahead sink keeps the first pass's last error and gives back the pictures
// the first pass still holds before it lets the flush go on.
TEST_F(Features, TheLookAheadSinkEndsWithTheFirstPassErrorAndNoPictureHeld) {
    cfg->look_ahead = 3;
    layer.Init(*cfg, 0, device);
    EncoderSink sink(*cfg, device.GetScheduler(), device.GetAllocator());
    EncoderLookAheadSink look_ahead(&sink, *cfg, device.GetScheduler(), device.GetAllocator());
    layer.PushStreamBuffers(*cfg, sink, &look_ahead);
    // The hooks are global, so a destructor resets them on every way out of the test and later
    // encoders do not inherit the forced error.
    struct Hooks {
        Hooks() {
            AL_Encoder_TestHooks().drain_error = AL_ERR_NO_MEMORY;
            AL_Encoder_TestHooks().drain_rec_picture = true;
        }
        ~Hooks() { AL_Encoder_TestHooks() = AL_TEncoderTestHooks{}; }
    } hooks;
    encode(look_ahead, sink, 5);
    EXPECT_EQ(look_ahead.GetLastError(), AL_ERR_NO_MEMORY);
    AL_TRecPic rec{};
    const bool held = AL_Encoder_GetRecPicture(look_ahead.encoder(), &rec);
    // Hands the picture back before the expectation reports it, so that a failing test does not
    // also keep it held while the sinks are destroyed.
    if (held) AL_Encoder_ReleaseRecPicture(look_ahead.encoder(), &rec);
    EXPECT_FALSE(held) << "a reconstructed picture of the first pass is still held";
}

}  // namespace
