// The picture hand-over: what reaches the encoder is what was posted to the logic, how the slot
// words are written and read, and every way a channel's frame loop ends.
#include "mediacore/encoder/picture_handover.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <mutex>
#include <vector>

#include "mediacore/encoder/channel_main.h"
#include "mediacore/encoder/encoder_sink.h"
#include "mediacore/tests/support/channel_rig.h"
#include "platform/vcu/kit_meta.h"
#include "platform/vcu/tests/support/kit_rig.h"

namespace {

using testing_support::ChannelSandbox;
using testing_support::PeerThread;

// Steps a channel's frame loop by hand and checks the slot words in the mailbox window against
// what the encoder sink receives. Most tests play the logic themselves by storing slot states and
// use FakeSink, so each feed can be judged alone; two run a PeerThread as the logic, and one of
// those also uses the real encoder and decodes its stream. A feed returns nonzero while the loop
// goes on and 0 once it has ended, after passing a null picture to the sink as the flush. The
// channel must be enabled before the first feed.
constexpr int kSlot0 = 0x000;
// A slot is three 32-bit words: the state at +0, the picture's physical address at +4 and a second
// address at +8, which lies source_pitch * chroma_rows further on.
constexpr int kSlot2 = 0x060;

// Records the pictures handed over; its last error is set by the test.
struct FakeSink : IEncoderSink {
    std::mutex m;
    // Holds bare pointers without taking a reference; a null entry is the flush.
    std::vector<AL_TBuffer*> got;
    AL_ERR error = AL_SUCCESS;
    int prepared = 0;
    void ProcessFrame(AL_TBuffer* b) override {
        std::lock_guard<std::mutex> lock(m);
        got.push_back(b);
    }
    void SetChangeSourceCallback(ChangeSourceCallback) override {}
    void PreprocessFrame() override { ++prepared; }
    AL_ERR GetLastError() override { return error; }
};

struct HandOver : ::testing::Test {
    ChannelSandbox root;
    std::unique_ptr<ConfigFile> cfg = testing_support::channel_config(0, 0, 320, 192);
    CIpDevice device;
    EncodeLayer layer;
    FakeSink sink;
    int counter = 0;
    void SetUp() override {
        // The device is configured first because Init is handed it to set up the layer.
        device.Configure(CIpDeviceParam{});
        layer.Init(*cfg, 0, device);
    }
    void use_channel(int chID) {
        cfg->chID = chID;
        // This flag is global, and clearing it is how the tests end a channel from outside.
        encode_enable[chID] = 1;
    }
    int feed() { return FeedNextPicture(layer.srcPool, counter, sink, *cfg); }
    std::vector<uint8_t> window() const {
        std::vector<uint8_t> bytes(4096);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = MailboxWindow()[i];
        return bytes;
    }
};

// Gathers the sections of every stream buffer in order.
struct StreamBytes : IFrameSink {
    std::mutex m;
    std::vector<uint8_t> bytes;
    void ProcessFrame(AL_TBuffer* stream) override {
        if (!stream) return;
        auto* meta = reinterpret_cast<AL_TStreamMetaData*>(
            AL_Buffer_GetMetaData(stream, AL_META_TYPE_STREAM));
        const uint8_t* data = AL_Buffer_GetData(stream);
        const size_t size = AL_Buffer_GetSize(stream);
        std::lock_guard<std::mutex> lock(m);
        for (int i = 0; meta && i < meta->uNumSection; ++i) {
            const AL_TStreamSection& s = meta->pSections[i];
            // A section may run past the end of the buffer and go on at its start: with a size of
            // 100, offset 90 and length 20 read bytes 90 to 99, then 0 to 9.
            for (uint32_t k = 0; k < s.uLength; ++k)
                bytes.push_back(data[(s.uOffset + k) % size]);
        }
    }
};

TEST_F(HandOver, TheUnitsCarryThePostedPicturesFromTheSecondOn) {
    PeerThread peer;
    ASSERT_TRUE(peer.ok()) << peer.reason();
    EncoderSink encoder(*cfg, device.GetScheduler(), device.GetAllocator());
    layer.PushStreamBuffers(*cfg, encoder, nullptr);
    auto stream = std::make_unique<StreamBytes>();
    // The encoder takes ownership of the collector below, so this reference is good only while the
    // encoder lives.
    StreamBytes& bytes = *stream;
    encoder.BitstreamOutput = std::move(stream);
    std::promise<void> done;
    encoder.m_done = [&] { done.set_value(); };
    use_channel(0);
    constexpr int kPosts = 20;
    for (int i = 0; i < kPosts; ++i)
        ASSERT_NE(FeedNextPicture(layer.srcPool, counter, encoder, *cfg), 0);
    // The logic fills a posted picture at once and hands the slot back at its next tick; the
    // flush reads the last one.
    ASSERT_TRUE(testing_support::wait_until([&] {
        const auto c = peer.counters(0);
        return c.filled == static_cast<uint32_t>(kPosts) && c.released == c.filled;
    }));
    // Disabled only after the logic has filled and released all 20 pictures, so the next feed does
    // nothing but flush and stop.
    encode_enable[0] = 0;
    EXPECT_EQ(FeedFpgaFrame(layer.srcPool, counter, encoder, *cfg), 0);
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(MailboxLoad(kSlot0), kSlotStopped);
    std::vector<int64_t> expected;
    // The first post is never encoded, so 20 posts yield the numbers 1 to 19.
    for (int i = 1; i < kPosts; ++i)
        expected.push_back(i);
    std::lock_guard<std::mutex> lock(bytes.m);
    EXPECT_EQ(kit_testing::decode_sequence_numbers(bytes.bytes, false), expected);
}

TEST_F(HandOver, MaxPictureThreeEncodesTheSecondAndThirdThenStops) {
    PeerThread peer;
    ASSERT_TRUE(peer.ok()) << peer.reason();
    use_channel(0);
    cfg->max_picture = 3;
    for (int i = 0; i <= 3; ++i) {
        ASSERT_NE(feed(), 0);
    }
    EXPECT_EQ(feed(), 0);
    EXPECT_EQ(MailboxLoad(kSlot0), kSlotStopped);
    // Two pictures and the flush: four feeds went on, but the first one only posts, and the limit
    // of 3 keeps the count at two.
    ASSERT_EQ(sink.got.size(), 3u);
    EXPECT_NE(sink.got[0], nullptr);
    EXPECT_NE(sink.got[1], nullptr);
    EXPECT_EQ(sink.got[2], nullptr);
    EXPECT_EQ(counter, 4);
}

TEST_F(HandOver, AStaleStopValueIsResetAndTheFirstPictureIsPostedButNotEncoded) {
    use_channel(0);
    // A stop value left in the slot before the first feed must not end the loop at once.
    MailboxStore(kSlot0, kSlotStopped);
    ASSERT_NE(feed(), 0);
    EXPECT_EQ(MailboxLoad(kSlot0), kSlotPosted);
    EXPECT_NE(MailboxLoad(kSlot0 + 4), 0u);
    EXPECT_EQ(MailboxLoad(kSlot0 + 8) - MailboxLoad(kSlot0 + 4),
              static_cast<uint32_t>(layer.source_pitch * layer.chroma_rows));
    EXPECT_TRUE(sink.got.empty());
}

TEST_F(HandOver, StateTwoEndsTheWaitWithoutPostingYetThePictureIsEncoded) {
    use_channel(0);
    ASSERT_NE(feed(), 0);
    const uint32_t first = MailboxLoad(kSlot0 + 4);
    MailboxStore(kSlot0, 2);
    ASSERT_NE(feed(), 0);
    EXPECT_EQ(MailboxLoad(kSlot0), 2u);
    // The slot still shows the first picture's address, so the second was not posted, while the
    // sink did receive a buffer at another address.
    EXPECT_EQ(MailboxLoad(kSlot0 + 4), first);
    ASSERT_EQ(sink.got.size(), 1u);
    EXPECT_NE(static_cast<uint32_t>(AL_Buffer_GetPhysicalAddress(sink.got[0])), first);
}

TEST_F(HandOver, ChannelTwoWritesOnlyItsOwnSlot) {
    // Fills the whole window with a known pattern, so that a stray write to another slot shows up
    // as a changed byte.
    for (int i = 0; i < 4096; i += 4)
        MailboxStore(i, 0x5A5A5A5A);
    const std::vector<uint8_t> before = window();
    use_channel(2);
    // The pattern is no slot state, so the slot is set free for the feed to post. The snapshot is
    // older than this store, but the slot's 12 bytes are left out of the comparison.
    MailboxStore(kSlot2, kSlotFree);
    ASSERT_NE(feed(), 0);
    const std::vector<uint8_t> after = window();
    for (size_t i = 0; i < after.size(); ++i) {
        if (i >= 0x060 && i < 0x06C) continue;
        ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
    EXPECT_EQ(MailboxLoad(kSlot2), kSlotPosted);
}

TEST_F(HandOver, AnEncoderErrorOnEntryFlushesAndTouchesNothing) {
    use_channel(0);
    sink.error = AL_ERROR;
    const std::vector<uint8_t> before = window();
    EXPECT_EQ(feed(), 0);
    EXPECT_EQ(window(), before);
    ASSERT_EQ(sink.got, std::vector<AL_TBuffer*>{nullptr});
    EXPECT_EQ(counter, 0);
    // Both source buffers are still free.
    AL_TBuffer* a = layer.srcPool.GetBuffer(AL_BUF_MODE_NONBLOCK);
    // Nonblocking, so a buffer that was not given back shows up as null instead of hanging the
    // test.
    AL_TBuffer* b = layer.srcPool.GetBuffer(AL_BUF_MODE_NONBLOCK);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    AL_Buffer_Unref(a);
    AL_Buffer_Unref(b);
}

TEST_F(HandOver, ALogicThatNeverReleasesIsLeftWhenTheChannelIsDisabled) {
    use_channel(0);
    ASSERT_NE(feed(), 0);  // posted; nobody releases it
    const uint32_t first = MailboxLoad(kSlot0 + 4);
    auto waiting = std::async(std::launch::async, [&] { return feed(); });
    // Still waiting after 50 ms, because the slot stays posted and nobody plays the logic.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    encode_enable[0] = 0;
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The interrupted feed gives up its picture without posting or encoding it, yet returns
    // nonzero; the flush and the stop value come with the next feed.
    EXPECT_NE(waiting.get(), 0);
    EXPECT_EQ(MailboxLoad(kSlot0 + 4), first);
    EXPECT_TRUE(sink.got.empty());
    EXPECT_EQ(feed(), 0);
    EXPECT_EQ(MailboxLoad(kSlot0), kSlotStopped);
    EXPECT_EQ(sink.got, std::vector<AL_TBuffer*>{nullptr});
}

TEST(AlignedAllocation, ReportsTheSizeAndTheOffsetToTheAlignment) {
    AL_TAllocator* allocator = AL_GetDefaultAllocator();
    const AlignedAllocation a = AllocateAligned(allocator, "aligned", 1000, 4096);
    ASSERT_NE(a.handle, nullptr);
    // A full alignment is added to the request, 1000 + 4096. The offset is at most 4095, so 1000
    // bytes still fit behind it wherever the block starts.
    EXPECT_EQ(a.size, 5096u);
    EXPECT_EQ((AL_Allocator_GetPhysicalAddr(allocator, a.handle) + a.offset) % 4096, 0u);
    EXPECT_LT(a.offset, 4096u);
    AL_Allocator_Free(allocator, a.handle);
}

}  // namespace
