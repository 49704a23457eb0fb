#include "common/byte_ring.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <thread>

namespace {

uint32_t header_word(const void* memory, size_t offset) {
    uint32_t word;
    std::memcpy(&word, static_cast<const uint8_t*>(memory) + offset, 4);
    return word;
}

struct RingFixture : ::testing::Test {
    // Memory that is not a ByteRing object to begin with: rings live in shared segments.
    alignas(8) uint8_t memory[sizeof(ByteRing)];
    ByteRing& ring = *ring_over(memory);
    void SetUp() override {
        std::memset(memory, 0xA5, sizeof memory);
        ring_init(ring);
    }
};

TEST_F(RingFixture, HeaderLayoutAfterInitAndPuts) {
    EXPECT_EQ(header_word(memory, 0), 0u);
    EXPECT_EQ(header_word(memory, 4), 0u);
    EXPECT_EQ(header_word(memory, 8), 0u);
    EXPECT_EQ(header_word(memory, 12), 4095u);
    ring_put(ring, 'a');
    ring_put(ring, 'b');
    ring_put(ring, 'c');
    EXPECT_EQ(header_word(memory, 4), 3u);
    EXPECT_EQ(memory[16], 'a');
    EXPECT_EQ(memory[18], 'c');
    uint8_t byte;
    ring_get(ring, byte);
    EXPECT_EQ(header_word(memory, 8), 1u);
}

TEST_F(RingFixture, HoldsAtMost4094Bytes) {
    for (int i = 0; i < 4094; ++i)
        ASSERT_EQ(ring_put(ring, static_cast<uint8_t>(i)), 1) << i;
    EXPECT_EQ(ring_put(ring, 0x55), 0);
    uint8_t byte = 0;
    ASSERT_EQ(ring_get(ring, byte), 1);
    EXPECT_EQ(byte, 0);
    EXPECT_EQ(ring_put(ring, 0x55), 1);
    EXPECT_EQ(ring_put(ring, 0x56), 0);
    // Everything comes back in order, the refilled byte last.
    for (int i = 1; i < 4094; ++i) {
        ASSERT_EQ(ring_get(ring, byte), 1);
        ASSERT_EQ(byte, static_cast<uint8_t>(i));
    }
    ASSERT_EQ(ring_get(ring, byte), 1);
    EXPECT_EQ(byte, 0x55);
}

// Full and empty at the edges, also once the indices have wrapped; a discard empties the ring
// and makes room again.
TEST_F(RingFixture, FullTestAndDiscard) {
    for (uint32_t offset : {0u, 4000u}) {
        SCOPED_TRACE(offset);
        ring_init(ring);
        uint8_t byte = 0;
        for (uint32_t i = 0; i < offset; ++i) {  // move both indices on
            ring_put(ring, 1);
            ring_get(ring, byte);
        }
        EXPECT_FALSE(ring_is_full(ring));
        for (int i = 0; i < 4093; ++i)
            ring_put(ring, 2);
        EXPECT_FALSE(ring_is_full(ring));
        EXPECT_EQ(ring_put(ring, 3), 1);
        EXPECT_TRUE(ring_is_full(ring));
        EXPECT_EQ(ring_put(ring, 4), 0);
        ring_discard(ring);
        EXPECT_TRUE(ring_is_empty(ring));
        EXPECT_FALSE(ring_is_full(ring));
        EXPECT_EQ(ring_get(ring, byte), 0);
        EXPECT_EQ(ring_put(ring, 5), 1);
        EXPECT_EQ(ring_get(ring, byte), 1);
        EXPECT_EQ(byte, 5);
    }
    // A damaged write index: full for the producer, and a discard starts over.
    ring.write = 9999;
    EXPECT_TRUE(ring_is_full(ring));
    ring_discard(ring);
    EXPECT_EQ(ring.read, 0u);
}

TEST_F(RingFixture, EmptyGetGivesZeroAnd0xFF) {
    uint8_t byte = 0;
    EXPECT_EQ(ring_get(ring, byte), 0);
    EXPECT_EQ(byte, 0xFF);
}

TEST_F(RingFixture, IndicesWrapAtTheEnd) {
    uint8_t byte;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ(ring_put(ring, static_cast<uint8_t>(i * 7)), 1);
        for (int i = 0; i < 3000; ++i) {
            ASSERT_EQ(ring_get(ring, byte), 1);
            ASSERT_EQ(byte, static_cast<uint8_t>(i * 7));
        }
        EXPECT_LT(ring.write, 4095u);
        EXPECT_LT(ring.read, 4095u);
    }
    EXPECT_EQ(ring_get(ring, byte), 0);
}

// A far side that leaves garbage in a shared segment's indices must not make us read or write
// outside the data block.
TEST_F(RingFixture, OutOfRangeIndicesFromTheFarSideAreRepaired) {
    ring.write = 100000;
    EXPECT_EQ(ring_put(ring, 1), 0);  // dropped until the consumer repairs the index
    uint8_t byte;
    EXPECT_EQ(ring_get(ring, byte), 1);  // read 0 != write: a (stale) byte is taken...
    EXPECT_EQ(ring.write, 0u);           // ...and write repaired to start
    ring_init(ring);
    ring.read = 70000;
    EXPECT_EQ(ring_get(ring, byte), 0);
    EXPECT_EQ(byte, 0xFF);
    EXPECT_EQ(ring.read, ring.write);
    EXPECT_EQ(ring_put(ring, 9), 1);
    EXPECT_EQ(ring_get(ring, byte), 1);
    EXPECT_EQ(byte, 9);
}

// Producer and consumer on two threads, no lock: every byte arrives once, in order.
TEST(ByteRingStress, TwoThreadsKeepOrder) {
    auto memory = std::make_unique<uint64_t[]>(sizeof(ByteRing) / 8 + 1);
    ByteRing& ring = *ring_over(memory.get());
    ring_init(ring);
    constexpr uint32_t kBytes = 2'000'000;
    std::thread producer([&] {
        for (uint32_t i = 0; i < kBytes;) {
            if (ring_put(ring, static_cast<uint8_t>(i * 31 + (i >> 8))))
                ++i;
            else
                std::this_thread::yield();
        }
    });
    uint32_t received = 0;
    uint32_t wrong = 0;
    while (received < kBytes) {
        uint8_t byte;
        if (!ring_get(ring, byte)) {
            std::this_thread::yield();
            continue;
        }
        if (byte != static_cast<uint8_t>(received * 31 + (received >> 8))) ++wrong;
        ++received;
    }
    producer.join();
    EXPECT_EQ(wrong, 0u);
    uint8_t byte;
    EXPECT_EQ(ring_get(ring, byte), 0);
}

// The same over a shared mapping with the producer in another process, as with the mixer peer.
TEST(ByteRingStress, ProducerInAnotherProcess) {
    void* shared =
        mmap(nullptr, sizeof(ByteRing), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    ByteRing& ring = *ring_over(shared);
    ring_init(ring);
    constexpr uint32_t kBytes = 500'000;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (uint32_t i = 0; i < kBytes;) {
            if (ring_put(ring, static_cast<uint8_t>(i ^ (i >> 9))))
                ++i;
            else
                sched_yield();
        }
        _exit(0);
    }
    uint32_t received = 0;
    uint32_t wrong = 0;
    while (received < kBytes) {
        uint8_t byte;
        if (!ring_get(ring, byte)) {
            sched_yield();
            continue;
        }
        if (byte != static_cast<uint8_t>(received ^ (received >> 9))) ++wrong;
        ++received;
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(wrong, 0u);
    munmap(shared, sizeof(ByteRing));
}

}  // namespace
