// The encoder sinks: the end of a stream that never got a picture, the rate-control plug-in ring,
// the repeater's replay order, creation warnings, failures inside the status-thread callback,
// the picture-type names and the dummy-SEI switch.
#include "mediacore/encoder/encoder_sink.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "mediacore/encoder/channel_main.h"
#include "mediacore/encoder/encoder_errors.h"
#include "mediacore/tests/support/channel_rig.h"
#include "platform/vcu/app_support.h"
#include "platform/vcu/kit_rtos.h"

namespace {

using testing_support::ChannelSandbox;

// Feeds pictures to encoder sinks and to a repeater and checks what arrives behind them, with
// SinkRig supplying the device, settings and buffer pools. The encoder tests follow one order:
// construct the sink, push its stream buffers, set m_done, feed pictures, then pass a null frame
// to end the stream and wait for m_done before looking at the final results. Callbacks may run on
// another thread, so what they write is atomic or guarded by a mutex. The failure tests switch on
// shared hooks, which have to be off again before another test runs.
std::string thread_name() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// A codec device, a channel's settings and one layer's pools.
struct SinkRig : ::testing::Test {
    ChannelSandbox root;
    std::unique_ptr<ConfigFile> cfg = testing_support::channel_config(0, 0, 320, 192);
    CIpDevice device;
    EncodeLayer layer;
    void SetUp() override {
        device.Configure(CIpDeviceParam{});
        layer.Init(*cfg, 0, device);
    }
};

// Counts what the encoder delivers.
struct CountingSink : IFrameSink {
    std::atomic<int> streams{0};
    void ProcessFrame(AL_TBuffer* b) override { streams += b != nullptr; }
};

// Only the null frame is sent, so the end of the stream has to reach m_done without any encoded
// picture to carry it. The callback notes the thread it runs on.
TEST_F(SinkRig, AChannelStoppedBeforeAnyPictureFiresDoneOnceOnTheStatusThread) {
    EncoderSink sink(*cfg, device.GetScheduler(), device.GetAllocator());
    layer.PushStreamBuffers(*cfg, sink, nullptr);
    std::atomic<int> done{0};
    std::mutex m;
    std::string where;
    sink.m_done = [&] {
        // The name is written before the counter rises, both under the mutex. Once the test has
        // seen 1 and taken the mutex itself, the string is complete.
        std::lock_guard<std::mutex> lock(m);
        where = thread_name();
        ++done;
    };
    sink.ProcessFrame(nullptr);
    ASSERT_TRUE(testing_support::wait_until([&] { return done.load() == 1; }));
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(where, "enc-status-it");
    EXPECT_EQ(sink.GetLastError(), AL_SUCCESS);
}

// The context is an array of 32-bit words: word 0 holds the capacity, words 1 to 32 the entries
// and word 33 the next position. The values expected for successive pictures climb from 30 to 51
// and then start over.
TEST_F(SinkRig, TheRateControlRingTakesOneQpPerPictureAndWrapsAtItsCapacity) {
    AL_HANDLE context = AL_Allocator_Alloc(device.GetAllocator(), 144);
    ASSERT_NE(context, nullptr);
    auto* words =
        reinterpret_cast<uint32_t*>(AL_Allocator_GetVirtualAddr(device.GetAllocator(), context));
    std::fill(words, words + 36, 0u);
    words[0] = 32;
    words[35] = 30;
    cfg->settings.rc_plugin_dma_context = context;
    {
        // The inner scope ends the sink before the context it was given is freed.
        EncoderSink sink(*cfg, device.GetScheduler(), device.GetAllocator());
        layer.PushStreamBuffers(*cfg, sink, nullptr);
        std::atomic<bool> done{false};
        sink.m_done = [&] { done = true; };
        std::vector<uint32_t> after_23;
        for (int picture = 1; picture <= 33; ++picture) {
            AL_TBuffer* source = layer.srcPool.GetBuffer();
            ASSERT_NE(source, nullptr);
            sink.ProcessFrame(source);
            // Gives back the reference that came with GetBuffer, so the buffer can return to the
            // pool.
            AL_Buffer_Unref(source);
            // A snapshot, because picture 33 later overwrites entry 0. It is taken straight after
            // ProcessFrame, so the entry has to be written by the time that call returns.
            if (picture == 23) after_23.assign(words + 1, words + 33);
        }
        for (int entry = 0; entry < 22; ++entry)
            EXPECT_EQ(after_23[entry], 30u + entry) << "entry " << entry;
        EXPECT_EQ(after_23[22], 30u);   // 51 is followed by 30
        EXPECT_EQ(words[33], 1u);       // the 33rd picture wrote entry 0
        EXPECT_EQ(words[1], 30u + 10);  // pictures 23..33 give 30..40
        sink.ProcessFrame(nullptr);
        ASSERT_TRUE(testing_support::wait_until([&] { return done.load(); }));
    }
    AL_Allocator_Free(device.GetAllocator(), context);
}

// Word 0 stays zero here, so there is no room for entries. Forty pictures go past the 32 entry
// words of the ring: a write at position 32 without a capacity check would land on word 33, the
// position itself.
TEST_F(SinkRig, ARingWithCapacityZeroNeverWritesOutsideItsEntries) {
    // The 16 extra bytes are words 36 to 39, room for a marker behind the 36-word block.
    AL_HANDLE context = AL_Allocator_Alloc(device.GetAllocator(), 144 + 16);
    auto* words =
        reinterpret_cast<uint32_t*>(AL_Allocator_GetVirtualAddr(device.GetAllocator(), context));
    std::fill(words, words + 40, 0u);
    words[35] = 30;
    words[36] = 0xA5A5A5A5;  // just behind the block
    cfg->settings.rc_plugin_dma_context = context;
    {
        EncoderSink sink(*cfg, device.GetScheduler(), device.GetAllocator());
        layer.PushStreamBuffers(*cfg, sink, nullptr);
        std::atomic<bool> done{false};
        sink.m_done = [&] { done = true; };
        for (int picture = 0; picture < 40; ++picture) {
            AL_TBuffer* source = layer.srcPool.GetBuffer();
            sink.ProcessFrame(source);
            AL_Buffer_Unref(source);
        }
        sink.ProcessFrame(nullptr);
        ASSERT_TRUE(testing_support::wait_until([&] { return done.load(); }));
    }
    // With no capacity to wrap at, the position simply counts the pictures.
    EXPECT_EQ(words[33], 40u);
    EXPECT_EQ(words[34], 0u);
    EXPECT_EQ(words[36], 0xA5A5A5A5u);
    AL_Allocator_Free(device.GetAllocator(), context);
}

TEST_F(SinkRig, AFailureInsideTheCallbackIsStoredAndTheStreamStillEnds) {
    struct Case {
        const char* name;
        // A reference, so copying a Case in the loop still switches the shared hook.
        std::atomic<int>& hook;
    };
    EncoderSinkTestHooks& hooks = EncoderSinkTestHooksInstance();
    for (Case c : {Case{"output throws", hooks.throw_in_output},
                   Case{"stream return fails", hooks.fail_stream_returns}}) {
        SCOPED_TRACE(c.name);
        EncoderSink sink(*cfg, device.GetScheduler(), device.GetAllocator());
        layer.PushStreamBuffers(*cfg, sink, nullptr);
        std::atomic<int> done{0};
        sink.m_done = [&] { ++done; };
        c.hook = 1;
        for (int picture = 0; picture < 4; ++picture) {
            AL_TBuffer* source = layer.srcPool.GetBuffer();
            sink.ProcessFrame(source);
            AL_Buffer_Unref(source);
        }
        sink.ProcessFrame(nullptr);
        ASSERT_TRUE(testing_support::wait_until([&] { return done.load() == 1; }));
        c.hook = 0;
        EXPECT_GE(sink.GetLastError(), 128u);
    }
}

TEST_F(SinkRig, ACreationWarningLeavesTheEncoderSinkWorkingButStopsTheLookAheadSink) {
    AL_Encoder_TestHooks().force_create_code = AL_WARN_NUM_SLICES_ADJUSTED;
    // Clears the forced code on every way out of the test, a failed ASSERT included.
    struct Reset {
        ~Reset() { AL_Encoder_TestHooks().force_create_code = 0; }
    } reset;
    EncoderSink sink(*cfg, device.GetScheduler(), device.GetAllocator());
    layer.PushStreamBuffers(*cfg, sink, nullptr);
    auto counting = std::make_unique<CountingSink>();
    // Taken before the move: ownership passes to the sink but the object stays where it is, so the
    // reference holds as long as the sink keeps it.
    CountingSink& count = *counting;
    sink.BitstreamOutput = std::move(counting);
    std::atomic<bool> done{false};
    sink.m_done = [&] { done = true; };
    cfg->look_ahead = 4;
    try {
        // The same warning that the first sink's constructor accepted makes this one throw, with
        // the warning as the exception's code.
        EncoderLookAheadSink look_ahead(&sink, *cfg, device.GetScheduler(), device.GetAllocator());
        ADD_FAILURE() << "the look-ahead sink was created";
    } catch (const codec_error& e) {
        EXPECT_EQ(e.Code(), AL_WARN_NUM_SLICES_ADJUSTED);
    }
    // The sink passed to the failed constructor still has to encode: three pictures, three stream
    // buffers, the null marker not counted.
    for (int picture = 0; picture < 3; ++picture) {
        AL_TBuffer* source = layer.srcPool.GetBuffer();
        sink.ProcessFrame(source);
        AL_Buffer_Unref(source);
    }
    sink.ProcessFrame(nullptr);
    ASSERT_TRUE(testing_support::wait_until([&] { return done.load(); }));
    EXPECT_EQ(count.streams.load(), 3);
}

// Records the pictures a driving sink gets.
struct RecordingSink : IEncoderSink {
    // Bare pointers with no reference taken, so the counts checked below are the repeater's alone.
    std::vector<AL_TBuffer*> got;
    int prepared = 0;
    void ProcessFrame(AL_TBuffer* b) override { got.push_back(b); }
    void SetChangeSourceCallback(ChangeSourceCallback) override {}
    void PreprocessFrame() override { ++prepared; }
    AL_ERR GetLastError() override { return AL_SUCCESS; }
};

TEST(RepeaterSink, ThreeCollectedPicturesAreSentAgainUntilSevenThenTheEnd) {
    std::vector<AL_TBuffer*> pictures;
    for (int i = 0; i < 3; ++i)
        pictures.push_back(AL_Buffer_Create_And_Allocate(AL_GetDefaultAllocator(), 16, nullptr));
    RecordingSink next;
    {
        // Three pictures are collected and seven sent in all: 0 1 2, then 0 1 2 0. One null
        // follows, and next.prepared comes to 8, once for each entry.
        RepeaterSink repeater(&next, 3, 7);
        for (AL_TBuffer* p : pictures) {
            AL_Buffer_Ref(p);
            repeater.ProcessFrame(p);
            AL_Buffer_Unref(p);
        }
        repeater.ProcessFrame(nullptr);  // the replay already ran
        const std::vector<AL_TBuffer*> expected = {pictures[0], pictures[1], pictures[2],
                                                   pictures[0], pictures[1], pictures[2],
                                                   pictures[0], nullptr};
        EXPECT_EQ(next.got, expected);
        EXPECT_EQ(next.prepared, 8);
        EXPECT_EQ(AL_Buffer_GetRefCount(pictures[0]), 1);  // the repeater's own
    }
    // The repeater's destructor has returned its references, so each count is back at 0 and the
    // buffers can be destroyed directly.
    for (AL_TBuffer* p : pictures) {
        EXPECT_EQ(AL_Buffer_GetRefCount(p), 0);
        AL_Buffer_Destroy(p);
    }
}

TEST(PictureTypeName, NamedTypesAndTheGapsBetweenThem) {
    const std::vector<std::pair<int, std::string>> table = {
        {0, "B"},       {1, "P"},    {2, "I"},      {3, "Golden"}, {4, "?"}, {5, "?"},
        {6, "Conceal"}, {7, "Skip"}, {8, "Repeat"}, {9, "?"},      {-1, "?"}};
    for (const auto& [type, name] : table)
        EXPECT_EQ(PictureTypeName(type), name) << type;
}

// Keeps the bytes of every stream buffer.
struct StreamBytes : IFrameSink {
    std::mutex m;
    std::string bytes;
    void ProcessFrame(AL_TBuffer* stream) override {
        if (!stream) return;
        std::lock_guard<std::mutex> lock(m);
        ForEachStreamPiece(stream, [this](const uint8_t* data, size_t size) {
            bytes.append(reinterpret_cast<const char*>(data), size);
        });
    }
};

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(SinkRig, TheDummySeiSwitchAddsBothMessagesToEveryStreamBuffer) {
    constexpr int kPictures = 4;
    // An SEI NAL of one message: the type, size 80 and the bytes 0 to 79.
    auto message = [](uint8_t type) {
        // No two zero bytes stand together in these 83 bytes, so H.264 emulation prevention adds
        // nothing and the message can be searched for as it is.
        std::string m = {'\x06', static_cast<char>(type), '\x50'};
        for (int i = 0; i < 80; ++i)
            m += static_cast<char>(i);
        return m;
    };
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "switch on" : "switch off");
        // The sink takes ownership below, so this pointer is good only inside the inner scope,
        // where the checks are.
        auto* bytes = new StreamBytes;
        {
            EncoderSink sink(*cfg, device.GetScheduler(), device.GetAllocator());
            layer.PushStreamBuffers(*cfg, sink, nullptr);
            sink.BitstreamOutput.reset(bytes);
            sink.m_dummySei = on;
            std::atomic<bool> done{false};
            sink.m_done = [&] { done = true; };
            for (int picture = 0; picture < kPictures; ++picture) {
                AL_TBuffer* source = layer.srcPool.GetBuffer();
                ASSERT_NE(source, nullptr);
                sink.ProcessFrame(source);
                AL_Buffer_Unref(source);
            }
            sink.ProcessFrame(nullptr);
            ASSERT_TRUE(testing_support::wait_until([&] { return done.load(); }));
            EXPECT_EQ(sink.GetLastError(), AL_SUCCESS);
            std::lock_guard<std::mutex> lock(bytes->m);
            const std::string stream = bytes->bytes;
            EXPECT_EQ(count(stream, message(15)), on ? size_t(kPictures) : 0u);
            EXPECT_EQ(count(stream, message(18)), on ? size_t(kPictures) : 0u);
            if (on) {
                // The prefix message (18) comes before the picture's first slice, the other last.
                const size_t prefix = stream.find(message(18));
                const size_t suffix = stream.find(message(15));
                // find gives the first hit of each, so this compares positions at the start of the
                // stream.
                EXPECT_LT(prefix, suffix);
            }
        }
    }
}

}  // namespace
