// The LZMAT decompressor: the format's vectors decode exactly; every fault answers its code; no
// input, cut short anywhere or with its bytes changed, makes it read or write past a buffer
// (the buffers are sized exactly, so the address sanitizer sees any stray byte); and blocks
// written by a small encoder of the token stream (every distance width, both windows, every count
// form) decode to what the tokens say.
#include "panelui/panel/lzmat_decode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "panelui/panel/lzmat_blocks.h"
#include "platform/testing/sandbox.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes from_hex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes repeated(const std::string& s, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), s.begin(), s.end());
    return out;
}

Bytes vector_file(const std::string& name) {
    std::ifstream in(testing_support::source_dir() + "/panelui/tests/panel/lzmat/" + name,
                     std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes word_chunk(const std::string& head) {
    Bytes b = from_hex(head);
    for (uint8_t v = 0x30; v <= 0x4F; ++v)
        b.push_back(v);
    return b;
}

Bytes chunk_words() {
    Bytes b = text("Z");
    for (uint8_t v = 0x30; v <= 0x4F; ++v)
        b.push_back(v);
    return b;
}

struct Decoded {
    int code;
    Bytes out;
};

// Exactly sized input and output, so that the sanitizer catches a byte read or written beyond.
Decoded decode(const Bytes& input, size_t capacity = kLzmatBlockMax) {
    Bytes in(input);
    Bytes out(capacity);
    size_t produced = 0;
    const int code = lzmat_decode(in.data(), in.size(), out.data(), out.size(), &produced);
    EXPECT_LE(produced, capacity);
    out.resize(produced);
    return {code, out};
}

TEST(LzmatDecode, FormatVectors) {
    struct Case {
        const char* what;
        Bytes in;
        size_t capacity;
        int code;
        Bytes out;  // checked on success
    };
    const Case cases[] = {
        {"literals only", from_hex("41004243444546474849"), 1024, kLzmatOk, text("ABCDEFGHI")},
        {"7-bit distance 3, count 9", from_hex("612062630406"), 1024, kLzmatOk,
         text("abcabcabcabc")},
        {"literals across half bytes", from_hex("6120626304869505"), 1024, kLzmatOk,
         text("abcabcabcabcXY")},
        {"16-bit count", from_hex("61406202ff5f2d00"), 1024, kLzmatOk, repeated("ab", 500)},
        {"word chunk, half path", word_chunk("5a8000ffffff0f"), 1024, kLzmatOk, chunk_words()},
        {"word chunk, whole path", word_chunk("5a8001f0ffffff"), 1024, kLzmatOk, chunk_words()},
        {"distance beyond the output", from_hex("5a800200"), 1024, kLzmatDistanceTooFar, {}},
        {"match beyond the capacity", from_hex("6180000e"), 8, kLzmatMatchTooLarge, {}},
        {"word chunk beyond the capacity",
         word_chunk("5a8000ffffff0f"),
         20,
         kLzmatWordsTooLarge,
         {}},
        {"text file", vector_file("lzmat-text-1000.bin"), 1024, kLzmatOk,
         vector_file("lzmat-text-1000.out")},
        {"mixed file", vector_file("lzmat-mixed-1024.bin"), 1024, kLzmatOk,
         vector_file("lzmat-mixed-1024.out")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.in.empty());
        const Decoded d = decode(c.in, c.capacity);
        EXPECT_EQ(d.code, c.code);
        if (c.code == kLzmatOk) {
            EXPECT_EQ(d.out, c.out);
        }
    }
    EXPECT_EQ(vector_file("lzmat-text-1000.out").size(), 1000u);
    EXPECT_EQ(vector_file("lzmat-mixed-1024.out").size(), 1024u);
}

// The count fields cut short answer the reader's own codes; anything else cut short is 257.
TEST(LzmatDecode, CountsCutShort) {
    struct Case {
        const char* what;
        const char* hex;
        int code;
    };
    const Case cases[] = {
        {"8-bit count missing", "6180000f", kLzmatCountShort},
        {"16-bit count missing", "618000ffff", kLzmatLongCountShort},
        {"match field missing", "6180", kLzmatOk},  // the tag ends the input: nothing to read
        {"word chunk without its words", "5a8000ffffff0f3031", kLzmatInputShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(from_hex(c.hex)).code, c.code);
    }
    EXPECT_EQ(decode({}).code, kLzmatInputShort);
    EXPECT_EQ(decode(from_hex("41"), 0).code, kLzmatMatchTooLarge);
}

// Every prefix and every single-byte change of the vectors: a code of the reader, never a byte
// outside the buffers (the sanitizer watches).
TEST(LzmatDecode, DamagedInputStaysInsideItsBuffers) {
    const Bytes sources[] = {vector_file("lzmat-mixed-1024.bin"),
                             vector_file("lzmat-text-1000.bin"), word_chunk("5a8001f0ffffff")};
    auto known = [](int code) {
        return code == kLzmatOk || (code >= kLzmatIntegrityFirst && code <= kLzmatIntegrityLast) ||
               code == kLzmatWordsTooLarge || code == kLzmatMatchTooLarge;
    };
    for (const Bytes& source : sources) {
        for (size_t length = 1; length <= source.size(); ++length)
            EXPECT_TRUE(known(decode(Bytes(source.begin(), source.begin() + length)).code));
        for (size_t at = 0; at < source.size(); ++at)
            for (uint8_t flip : {0x01, 0x10, 0xFF}) {
                Bytes changed = source;
                changed[at] ^= flip;
                EXPECT_TRUE(known(decode(changed).code));
                EXPECT_TRUE(known(decode(changed, 64).code));
            }
    }
}

// A writer of the token stream: fields are runs of half bytes, lowest half first, after the first
// byte, which is stored whole.
class TokenWriter {
  public:
    explicit TokenWriter(uint8_t first) : expected_{first} {}

    void literal(uint8_t b) {
        flag(false);
        field(b, 2);
        expected_.push_back(b);
    }
    // A match whose distance field has `bits` bits (8, 12, 16 or 20) in the window that the
    // output so far chooses.
    void match(size_t distance, size_t count, unsigned bits) {
        flag(true);
        const bool long_window = expected_.size() > 0x880;
        if (!long_window) {
            if (bits == 8)
                field((distance - 1) << 1, 2);
            else
                field((distance - 0x81) << 1 | 1, 3);
        } else if (bits == 8) {
            field((distance - 1) << 2, 2);
        } else if (bits == 12) {
            field((distance - 0x41) << 2 | 1, 3);
        } else if (bits == 16) {
            field((distance - 0x441) << 2 | 2, 4);
        } else {
            field((distance - 0x4441) << 2 | 3, 5);
        }
        if (count < 18) {
            field(count - 3, 1);
        } else if (count < 0x111) {
            field(15, 1);
            field(count - 0x12, 2);
        } else {
            field(15, 1);
            field(255, 2);
            field(count - 0x111, 4);
        }
        for (size_t i = 0; i < count; ++i)
            expected_.push_back(expected_[expected_.size() - distance]);
    }
    Bytes bytes() {
        close_tag();
        Bytes out{expected_.front()};
        for (size_t i = 0; i < nibbles_.size(); ++i) {
            if (i % 2 == 0)
                out.push_back(nibbles_[i]);
            else
                out.back() = static_cast<uint8_t>(out.back() | nibbles_[i] << 4);
        }
        return out;
    }
    const Bytes& expected() const { return expected_; }

  private:
    // Tokens are written after their tag; the tag's place is kept until its eight flags are known.
    void flag(bool match) {
        if (tokens_ == 8) close_tag();
        if (tokens_ == 0) {
            tag_at_ = pending_.size();
            pending_.push_back(0);
            pending_.push_back(0);
        }
        if (match) tag_ |= 0x80 >> tokens_;
        ++tokens_;
    }
    void field(size_t value, int nibbles) {
        for (int i = 0; i < nibbles; ++i)
            pending_.push_back(static_cast<uint8_t>((value >> (4 * i)) & 15));
    }
    void close_tag() {
        if (tokens_ == 0) return;
        pending_[tag_at_] = tag_ & 15;
        pending_[tag_at_ + 1] = tag_ >> 4;
        nibbles_.insert(nibbles_.end(), pending_.begin(), pending_.end());
        pending_.clear();
        tokens_ = 0;
        tag_ = 0;
    }

    Bytes expected_;
    Bytes nibbles_, pending_;
    size_t tag_at_ = 0;
    int tokens_ = 0;
    uint8_t tag_ = 0;
};

TEST(LzmatDecode, EncodedTokensDecodeToWhatTheySay) {
    std::mt19937 random(57);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        TokenWriter w(static_cast<uint8_t>(random()));
        const size_t target = round % 2 ? 900 : 40000;  // one window, or both
        while (w.expected().size() < target) {
            const size_t have = w.expected().size();
            const bool long_window = have > 0x880;
            const unsigned pick = random() % 6;
            if (pick < 2) {
                w.literal(static_cast<uint8_t>(random()));
                continue;
            }
            // The widest distance this window's field of each width reaches.
            struct Width {
                unsigned bits;
                size_t first, last;
            };
            const Width widths[] = {
                {8, 1, long_window ? 0x40u : 0x80u},
                {12, long_window ? 0x41u : 0x81u, long_window ? 0x440u : 0x880u},
                {16, 0x441, 0x4440},
                {20, 0x4441, 0x4441 + 0x3FFFF},
            };
            const int choices = long_window ? 4 : 2;
            const Width& wd = widths[random() % choices];
            if (have < wd.first) {
                w.literal(static_cast<uint8_t>(random()));
                continue;
            }
            const size_t distance = wd.first + random() % (std::min(have, wd.last) - wd.first + 1);
            const size_t counts[] = {3 + random() % 15, 18 + random() % 200,
                                     0x111 + random() % 900};
            w.match(distance, counts[random() % (long_window ? 3 : 2)], wd.bits);
        }
        const Decoded d = decode(w.bytes(), w.expected().size());
        EXPECT_EQ(d.code, kLzmatOk);
        EXPECT_TRUE(d.out == w.expected());
    }
}

// The block stream decodes compressed blocks with this decoder unless told otherwise.
TEST(LzmatDecode, BlockStreamUsesIt) {
    const Bytes compressed = vector_file("lzmat-mixed-1024.bin");
    Bytes stream = {static_cast<uint8_t>(compressed.size()), 0};
    stream.insert(stream.end(), compressed.begin(), compressed.end());
    std::vector<Bytes> blocks;
    LzmatBlockStream reader;
    reader.callback_set(
        [](const uint8_t* b, size_t n, void* ctx) {
            static_cast<std::vector<Bytes>*>(ctx)->emplace_back(b, b + n);
        },
        &blocks);
    EXPECT_EQ(reader.feed(stream.data(), stream.size()), kLzmatDone);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], vector_file("lzmat-mixed-1024.out"));

    const Bytes bad = {4, 0, 0x5a, 0x80, 0x02, 0x00};  // distance beyond the output
    EXPECT_EQ(reader.feed(bad.data(), bad.size()), kLzmatDataInconsistent);
    TokenWriter w('a');  // 1 + 4 x 272 bytes: more than a block holds
    for (int i = 0; i < 4; ++i)
        w.match(1, 272, 8);
    const Bytes body = w.bytes();
    Bytes too_long = {static_cast<uint8_t>(body.size()), 0};
    too_long.insert(too_long.end(), body.begin(), body.end());
    EXPECT_EQ(reader.feed(too_long.data(), too_long.size()), kLzmatDecodedTooLarge);
    EXPECT_EQ(blocks.size(), 1u);
}

}  // namespace
