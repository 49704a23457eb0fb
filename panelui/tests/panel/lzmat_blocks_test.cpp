// The LZMAT block stream: blocks cut from a stream that arrives in any pieces, stored blocks
// passed on as they are, compressed ones through the decoder, and every refusal with its answer,
// after which the stream starts again at the next block.
#include "panelui/panel/lzmat_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes block(size_t length, uint8_t fill) {
    Bytes b = {static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8)};
    for (size_t i = 0; i < length; ++i)
        b.push_back(static_cast<uint8_t>(fill + i));
    return b;
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A stand-in decoder: every compressed byte becomes two (so a block of more than 512 bytes
// does not fit); a first byte of 0xE0 + k answers a decoder code instead.
int doubling_decoder(const uint8_t* in, size_t in_length, uint8_t* out, size_t capacity,
                     size_t* out_length) {
    static const int kCodes[] = {257, 258, 259, 260, 272, 273, 999};
    if (in_length > 0 && in[0] >= 0xE0 && in[0] < 0xE0 + 7) return kCodes[in[0] - 0xE0];
    if (in_length * 2 > capacity) return kLzmatWordsTooLarge;
    for (size_t i = 0; i < in_length; ++i)
        out[2 * i] = out[2 * i + 1] = in[i];
    *out_length = in_length * 2;
    return kLzmatOk;
}

struct Received {
    std::vector<Bytes> blocks;
};

void keep(const uint8_t* data, size_t length, void* context) {
    static_cast<Received*>(context)->blocks.emplace_back(data, data + length);
}

class LzmatBlocks : public ::testing::Test {
  protected:
    void SetUp() override {
        stream.callback_set(keep, &received);
        stream.decoder_set(doubling_decoder);
    }
    int feed(const Bytes& bytes) { return stream.feed(bytes.data(), bytes.size()); }

    LzmatBlockStream stream;
    Received received;
};

TEST_F(LzmatBlocks, WholeBlocksInOneCall) {
    const Bytes stored = block(kLzmatStoredLength, 3);
    EXPECT_EQ(feed(joined({stored, block(3, 0x41)})), kLzmatDone);
    ASSERT_EQ(received.blocks.size(), 2u);
    EXPECT_EQ(received.blocks[0], Bytes(stored.begin() + 2, stored.end()));
    EXPECT_EQ(received.blocks[1], (Bytes{0x41, 0x41, 0x42, 0x42, 0x43, 0x43}));
    EXPECT_EQ(stream.pending(), 0u);
}

// Each piece answers what the stream waits for; the block goes on once it is whole.
TEST_F(LzmatBlocks, PiecesWaitForTheRest) {
    struct Piece {
        size_t from, to;  // bytes of the stream
        int answer;
        size_t blocks;  // passed on so far
    };
    const Bytes stream_bytes = joined({block(kLzmatStoredLength, 0), block(10, 7), block(4, 1)});
    const size_t second = 2 + kLzmatStoredLength, third = second + 12;
    const Piece pieces[] = {
        {0, 1, kLzmatWaitLength, 0},
        {1, 2, kLzmatWaitStored, 0},
        {2, 600, kLzmatWaitStored, 0},
        {600, second + 1, kLzmatWaitLength, 1},
        {second + 1, second + 5, kLzmatWaitCompressed, 1},
        {second + 5, third + 3, kLzmatWaitCompressed, 2},
        {third + 3, third + 6, kLzmatDone, 3},
    };
    for (const Piece& p : pieces) {
        SCOPED_TRACE(std::to_string(p.from) + "-" + std::to_string(p.to));
        EXPECT_EQ(stream.feed(stream_bytes.data() + p.from, p.to - p.from), p.answer);
        EXPECT_EQ(received.blocks.size(), p.blocks);
    }
    ASSERT_EQ(received.blocks.size(), 3u);
    EXPECT_EQ(received.blocks[1].size(), 20u);
    EXPECT_EQ(received.blocks[2], (Bytes{1, 1, 2, 2, 3, 3, 4, 4}));
}

// Refusals: the answer, nothing passed on, and the next block read from a fresh start.
TEST_F(LzmatBlocks, RefusalsDropThePendingBytes) {
    struct Case {
        const char* what;
        Bytes bytes;
        int answer;
    };
    const Case cases[] = {
        {"zero length", {0, 0}, kLzmatZeroLength},
        {"one byte beyond a block", {0x01, 0x04}, kLzmatLengthTooLarge},
        {"the largest length", {0xFF, 0xFF, 1, 2, 3}, kLzmatLengthTooLarge},
        {"integrity 257", {1, 0, 0xE0}, kLzmatDataInconsistent},
        {"integrity 260", {1, 0, 0xE3}, kLzmatDataInconsistent},
        {"output too small 272", {1, 0, 0xE4}, kLzmatDecodedTooLarge},
        {"input too small 273", {1, 0, 0xE5}, kLzmatDecodedTooLarge},
        {"a code not named", {1, 0, 0xE6}, kLzmatDecodedTooLarge},
        {"decodes beyond 1024 bytes", block(513, 0), kLzmatDecodedTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        received.blocks.clear();
        EXPECT_EQ(feed(c.bytes), c.answer);
        EXPECT_TRUE(received.blocks.empty());
        EXPECT_EQ(stream.pending(), 0u);
        EXPECT_EQ(feed(block(2, 9)), kLzmatDone);
        EXPECT_EQ(received.blocks.size(), 1u);
    }
    EXPECT_EQ(stream.feed(nullptr, 4), kLzmatNullInput);
    const uint8_t nothing = 0;
    EXPECT_EQ(stream.feed(&nothing, 0), kLzmatDone);
}

// Clearing the stand-in decoder brings back the real one: a compressed block decodes.
TEST_F(LzmatBlocks, ClearedDecoderIsTheRealOne) {
    stream.decoder_set(nullptr);
    const Bytes literals = {10, 0, 0x41, 0x00, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49};
    EXPECT_EQ(feed(literals), kLzmatDone);
    ASSERT_EQ(received.blocks.size(), 1u);
    EXPECT_EQ(std::string(received.blocks[0].begin(), received.blocks[0].end()), "ABCDEFGHI");
    EXPECT_EQ(feed({4, 0, 0x5a, 0x80, 0x02, 0x00}), kLzmatDataInconsistent);
}

}  // namespace
