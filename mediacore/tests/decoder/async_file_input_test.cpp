// The decode channel's input thread: units only from the first SPS on, catching up when the queue
// falls far behind, short units dropped, one flush when the channel is deallocated and none when
// the run stops the input; and the input buffer sizing.
#include "mediacore/decoder/async_file_input.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "mediacore/runtime/logger.h"
#include "platform/testing/sandbox.h"

namespace {

using DECODER::AsyncFileInput;

// A unit of one NAL (an SPS with its level byte, 0x1F) ending in `tag`.
AccessUnit unit(uint8_t nal_header, uint8_t tag) {
    return {0, 0, 0, 1, nal_header, 0x64, 0, 0x1F, tag};
}

class InputThread : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(pool.Init(AL_GetDefaultAllocator(), BufPoolConfig{2, 64, "input_pool", nullptr}),
                  0);
        feed.allocate(0);
    }
    void start() {
        input.Init(
            0, &feed, &pool, 64, [this] { ++flushes; },
            [this](AL_TBuffer* b, size_t size, uint8_t flags) {
                std::lock_guard<std::mutex> lock(m);
                pushed.push_back(AccessUnit(AL_Buffer_GetData(b), AL_Buffer_GetData(b) + size));
                EXPECT_EQ(flags, 6);
                return true;
            },
            [](const std::string&) {});
        input.ConfigureStreamInput(DECODER::kFeedInputName, "", false, 0, false);
        input.Start();
        ASSERT_TRUE(testing_support::wait_until([&] { return feed.consumer_ready(0); }));
    }
    void push(const AccessUnit& u) { ASSERT_TRUE(feed.push(0, u.data(), u.size())); }
    std::vector<uint8_t> tags() {
        std::lock_guard<std::mutex> lock(m);
        std::vector<uint8_t> out;
        for (const AccessUnit& u : pushed)
            out.push_back(u.back());
        return out;
    }

    QueueFeed feed;
    BufPool pool;
    AsyncFileInput input;
    std::mutex m;
    std::vector<AccessUnit> pushed;
    std::atomic<int> flushes{0};
};

// The stream starts at the first unit whose SPS comes before its first slice, a delimiter or SEI
// before it or not; each unit the decoder took is told to the feed.
TEST_F(InputThread, UnitsStartAtTheFirstSpsAndShortOnesAreDropped) {
    start();
    push(unit(0x41, 1));                               // P slice before any SPS: dropped
    push({0, 0, 1, 0x67});                             // 4 bytes: dropped (no NAL header at byte 4)
    push({0, 0, 0, 1, 0x67, 0x64, 2});                 // an SPS cut before its level: dropped
    push({0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x41, 3});  // delimiter, then a slice: dropped
    push({0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x06, 1, 0x80, 0, 0, 1, 0x67, 0x64, 0, 0x1F, 4});
    push(unit(0x41, 5));
    ASSERT_TRUE(testing_support::wait_until([&] { return tags().size() == 2; }));
    EXPECT_EQ(tags(), (std::vector<uint8_t>{4, 5}));
    // The feed is told of a unit once the decoder took it, just after the push: on a loaded
    // machine that may come a moment later.
    EXPECT_TRUE(testing_support::wait_until([&] { return feed.units_taken(0) >= 2u; }));
    EXPECT_EQ(feed.units_taken(0), 2u);
    feed.stop(0);
    ASSERT_TRUE(testing_support::wait_until([&] { return flushes == 1; }));
    input.Stop();
    EXPECT_EQ(flushes, 1);
}

TEST_F(InputThread, StoppingTheInputDoesNotFlush) {
    start();
    push(unit(0x67, 1));
    ASSERT_TRUE(testing_support::wait_until([&] { return tags().size() == 1; }));
    input.Stop();
    EXPECT_EQ(flushes, 0);
}

TEST_F(InputThread, AUnitLargerThanTheInputBufferIsDroppedWholeCountedAndLogged) {
    testing_support::TempDir root;
    logger_instance().set_path(root.path() + "/vaskolt.log");
    start();
    // Pool buffers hold 64 bytes.
    AccessUnit too_big = unit(0x67, 0);  // an SPS-led unit: it must not count as the first SPS
    too_big.resize(65, 9);
    AccessUnit exact = unit(0x41, 0);
    exact.resize(64, 5);
    AccessUnit big_slice = unit(0x41, 0);
    big_slice.resize(200, 7);
    push(too_big);
    push(unit(0x67, 1));
    push(exact);
    push(big_slice);
    push(big_slice);
    push(unit(0x41, 2));
    ASSERT_TRUE(testing_support::wait_until([&] { return tags().size() == 3; }));
    EXPECT_EQ(tags(), (std::vector<uint8_t>{1, 5, 2}));
    {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_EQ(pushed[1], exact);  // pushed whole, never cut
    }
    input.Stop();
    logger_instance().set_path("");
    const std::string log = root.read("vaskolt.log");
    // Said once when the drops start; the end-of-run summary gives the count.
    EXPECT_NE(log.find("larger than the input buffer"), std::string::npos) << log;
    EXPECT_NE(log.find("3 access unit(s)"), std::string::npos) << log;
}

TEST(InputCatchUp, FarBehindOnlyIdrAndSpsWithFewWaiting) {
    // 70 units queued before the thread starts: it catches up, dropping P slices while more than
    // 10 wait, and takes the first IDR once at most 10 wait.
    QueueFeed feed;
    BufPool pool;
    ASSERT_EQ(pool.Init(AL_GetDefaultAllocator(), BufPoolConfig{2, 64, "input_pool", nullptr}), 0);
    feed.allocate(0);
    feed.set_consumer_ready(0);
    std::vector<AccessUnit> units;
    units.push_back(unit(0x67, 0));
    for (int i = 1; i < 70; ++i)
        units.push_back(unit(i == 64 ? 0x65 : 0x41, static_cast<uint8_t>(i)));
    for (const AccessUnit& u : units)
        ASSERT_TRUE(feed.push(0, u.data(), u.size()));
    std::mutex m;
    std::vector<uint8_t> tags;
    AsyncFileInput input;
    input.Init(
        0, &feed, &pool, 64, [] {},
        [&](AL_TBuffer* b, size_t size, uint8_t) {
            std::lock_guard<std::mutex> lock(m);
            tags.push_back(AL_Buffer_GetData(b)[size - 1]);
            return true;
        },
        [](const std::string&) {});
    input.ConfigureStreamInput(DECODER::kFeedInputName, "", false, 0, false);
    input.Start();
    ASSERT_TRUE(testing_support::wait_until([&] { return feed.queue_size(0) == 0; }));
    feed.stop(0);
    input.Stop();
    // The SPS is taken (catch-up starts after it), every P slice up to the IDR is dropped, the
    // IDR (5 waiting behind it) is taken and ends catch-up, then the rest follow.
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags[0], 0);
    ASSERT_GE(tags.size(), 2u);
    EXPECT_EQ(tags[1], 64);
    EXPECT_EQ(tags.size(), 2u + 5u);
}

TEST(InputStart, NeedsConfiguration) {
    AsyncFileInput input;
    EXPECT_THROW(input.Start(), std::runtime_error);
}

TEST(InputBuffers, Adjusted) {
    DecoderChannelConfig c;
    c.settings.iStackSize = 5;
    c.inputBufferCount = 2;
    c.inputBufferSize = 0;
    DECODER::AdjustInputBuffers(c);
    EXPECT_EQ(c.inputBufferCount, 5u);
    EXPECT_EQ(c.inputBufferSize, 1u);
    DecoderChannelConfig p;
    p.preallocation = true;
    p.settings.tStream.tDim = {1920, 1088};
    p.settings.tStream.eChroma = AL_CHROMA_4_2_0;
    p.settings.tStream.iBitDepth = 8;
    DECODER::AdjustInputBuffers(p);
    EXPECT_EQ(p.inputBufferCount, 2u);
    EXPECT_EQ(p.inputBufferSize, static_cast<uint64_t>(AL_GetMaxAuSize(p.settings.tStream)));
    EXPECT_GT(p.inputBufferSize, 32768u);
}

}  // namespace
