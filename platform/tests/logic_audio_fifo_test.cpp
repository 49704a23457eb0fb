/*
 * Checks the audio rings over an ordinary in-process buffer. Register stores and loads are matched
 * against direct pushes and pops on the same ring, then come a full ring, a ring with damaged
 * indexes, and two threads sharing one ring. The fixture gives each test a fresh zero-filled
 * window, so no words carry over between tests.
 */
#include "platform/logic_audio_fifo.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace logic_audio;

class LogicAudioFifoTest : public ::testing::Test {
  protected:
    // Must stay declared before rings_, whose initializer takes this vector's data pointer;
    // members are built in declaration order.
    std::vector<uint8_t> window_ = std::vector<uint8_t>(kWindowBytes);
    LogicAudioRings rings_{window_.data()};
};

TEST_F(LogicAudioFifoTest, RegistersMapOntoTheirRings) {
    rings_.store_register(7, 0x1122);  // playback 1 data
    rings_.store_register(4, 0x3344);  // playback 2 data
    EXPECT_EQ(rings_.load_register(8), 1u);
    EXPECT_EQ(rings_.load_register(5), 1u);
    uint64_t word = 0;
    ASSERT_TRUE(rings_.pop(playback_ring(1), &word));
    EXPECT_EQ(word, 0x1122u);
    // Capture 4: start, level, data.
    EXPECT_FALSE(rings_.started(capture_ring(4)));
    rings_.store_register(21, 1);
    EXPECT_TRUE(rings_.started(capture_ring(4)));
    rings_.push(capture_ring(4), 99);
    EXPECT_EQ(rings_.load_register(23), 1u);
    EXPECT_EQ(rings_.load_register(22), 99u);
    EXPECT_EQ(rings_.load_register(22), 0u);  // empty
    EXPECT_EQ(rings_.load_register(23), 0u);
}

TEST_F(LogicAudioFifoTest, AFullRingRefusesAndCountsAndADamagedOneReadsEmpty) {
    for (uint32_t i = 0; i < kRingWords; ++i)
        ASSERT_TRUE(rings_.push(0, i));
    EXPECT_FALSE(rings_.push(0, 1));
    EXPECT_EQ(rings_.dropped(0), 1u);
    EXPECT_EQ(rings_.level(0), kRingWords);
    // Indexes further apart than the ring (a damaged file) count as empty.
    auto* header = reinterpret_cast<uint32_t*>(window_.data() + kHeaderOffset);
    // These two words are ring 0's indexes. 5000 against 0 would be a level of 5000 if taken at
    // face value.
    header[0] = 5000;
    header[1] = 0;
    uint64_t word;
    EXPECT_EQ(rings_.level(0), 0u);
    EXPECT_FALSE(rings_.pop(0, &word));
}

TEST_F(LogicAudioFifoTest, OneProducerOneConsumerKeepOrder) {
    constexpr uint64_t kWords = 100000;
    std::thread producer([&] {
        // The index moves on only after an accepted push, so a full ring makes the producer retry
        // the same word.
        for (uint64_t i = 0; i < kWords;)
            if (rings_.push(3, i)) ++i;
    });
    uint64_t expected = 0, word = 0;
    while (expected < kWords) {
        if (rings_.pop(3, &word)) {
            ASSERT_EQ(word, expected++);
        }
    }
    producer.join();
}

}  // namespace
