// The stream splitter: units cut at delimiters, after end-of-sequence pairs, at the first slice of
// the next picture (with its parameter sets and SEI), SEI between slices kept, decoding-unit mode,
// and units that cross the refill of the buffer; the other two loaders.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "mediacore/decoder/input_loader.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One AVC NAL unit behind a 4-byte start code: header byte, then `payload_first` and filler.
Bytes nal(uint8_t header, uint8_t payload_first = 0x88, size_t filler = 6) {
    Bytes b{0, 0, 0, 1, header, payload_first};
    for (size_t i = 0; i < filler; ++i)
        b.push_back(static_cast<uint8_t>(0x40 + i));
    return b;
}

const uint8_t kSps = 0x67, kPps = 0x68, kSei = 0x06, kIdr = 0x65, kSlice = 0x41, kAud = 0x09,
              kEos = 0x0A, kEob = 0x0B;
const uint8_t kFirst = 0x88, kNotFirst = 0x48;  // first bit of first_mb_in_slice

struct Unit {
    std::vector<Bytes> nals;
    uint8_t flags;
};

// What the splitter puts behind the end of an AVC input: a delimiter whose start code has only
// two bytes after it, so it stays at the end of the last unit.
const Bytes kAvcEnd{0, 0, 1, 0x09, 0x80};

// Splits the concatenation of the units and checks each comes back whole, with its flags (the
// last one with the end pattern behind it).
void expect_units(const std::vector<Unit>& units, bool decoding_units, size_t buffer_size = 256) {
    Bytes stream;
    std::vector<Bytes> expected;
    for (const Unit& u : units) {
        Bytes whole;
        for (const Bytes& n : u.nals)
            whole.insert(whole.end(), n.begin(), n.end());
        stream.insert(stream.end(), whole.begin(), whole.end());
        expected.push_back(whole);
    }
    if (!expected.empty())
        expected.back().insert(expected.back().end(), kAvcEnd.begin(), kAvcEnd.end());
    std::istringstream in(std::string(stream.begin(), stream.end()));
    SplitInput split(buffer_size, 0, decoding_units);
    AL_TBuffer* buffer =
        AL_Buffer_Create_And_Allocate(AL_GetDefaultAllocator(), buffer_size, nullptr);
    for (size_t i = 0; i < expected.size(); ++i) {
        uint8_t flags = 0;
        const uint32_t n = split.ReadStream(in, buffer, &flags);
        ASSERT_EQ(n, expected[i].size()) << "unit " << i;
        EXPECT_TRUE(std::equal(expected[i].begin(), expected[i].end(), AL_Buffer_GetData(buffer)))
            << "unit " << i;
        EXPECT_EQ(flags, units[i].flags) << "unit " << i;
    }
    uint8_t flags = 0;
    EXPECT_EQ(split.ReadStream(in, buffer, &flags), 0u);
    AL_Buffer_Destroy(buffer);
}

TEST(SplitInput, Units) {
    const struct {
        const char* name;
        std::vector<Unit> units;
        bool decoding_units;
    } cases[] = {
        {"delimiters",
         {{{nal(kAud), nal(kSps), nal(kPps), nal(kIdr, kFirst)}, 6},
          {{nal(kAud), nal(kSlice, kFirst)}, 6},
          {{nal(kAud), nal(kSlice, kFirst)}, 6}},
         false},
        {"end of sequence and stream as a pair",
         {{{nal(kIdr, kFirst), nal(kEos), nal(kEob)}, 6}, {{nal(kSps), nal(kIdr, kFirst)}, 6}},
         false},
        {"first slice of the next picture, its parameter sets with it",
         {{{nal(kSps), nal(kPps), nal(kIdr, kFirst), nal(kIdr, kNotFirst)}, 6},
          {{nal(kSei), nal(kSlice, kFirst), nal(kSlice, kNotFirst)}, 6},
          {{nal(kSlice, kFirst)}, 6}},
         false},
        {"SEI between slices of one picture",
         {{{nal(kIdr, kFirst), nal(kSei), nal(kIdr, kNotFirst)}, 6}, {{nal(kSlice, kFirst)}, 6}},
         false},
        {"decoding units",
         {{{nal(kSps), nal(kIdr, kFirst)}, 2},
          {{nal(kIdr, kNotFirst)}, 6},
          {{nal(kSlice, kFirst)}, 6}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_units(c.units, c.decoding_units);
    }
}

TEST(SplitInput, UnitsAcrossRefillsAndThreeByteStartCodes) {
    std::vector<Unit> units;
    for (int i = 0; i < 40; ++i)
        units.push_back({{nal(kSlice, kFirst, 5 + i % 23)}, 6});
    expect_units(units, false, 64);
    // A 3-byte start code splits the same way.
    Bytes three{0, 0, 1, kSlice, kFirst, 1, 2, 0, 0, 1, kSlice, kFirst, 3};
    std::istringstream in(std::string(three.begin(), three.end()));
    SplitInput split(64, 0, false);
    AL_TBuffer* buffer = AL_Buffer_Create_And_Allocate(AL_GetDefaultAllocator(), 64, nullptr);
    uint8_t flags = 0;
    EXPECT_EQ(split.ReadStream(in, buffer, &flags), 7u);
    EXPECT_EQ(split.ReadStream(in, buffer, &flags), 6u + kAvcEnd.size());
    AL_Buffer_Destroy(buffer);
}

// The end of the input: the codec's end pattern goes behind it, and a start code counts only
// once three bytes follow it (the AVC pattern's own never does; the HEVC one does and ends the
// last unit). A start code cut by a refill waits whole for the rest.
TEST(SplitInput, TheEndPatternAndTheBytesAfterAStartCode) {
    const Bytes hevc_idr{0, 0, 0, 1, 0x26, 0x01, 0x80, 0x11, 0x22, 0x33};  // IDR, first slice
    const Bytes hevc_end{0, 0, 1, 0x46, 0x00, 0x80};
    const auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const Bytes avc_aud{0, 0, 0, 1, kAud, 0xF0};
    struct Case {
        const char* name;
        int codec;
        size_t buffer_size;
        Bytes input;
        std::vector<Bytes> units;
    };
    const Case cases[] = {
        {"AVC: the pattern closes the last unit",
         0,
         256,
         nal(kIdr, kFirst),
         {cat({nal(kIdr, kFirst), kAvcEnd})}},
        {"AVC: a delimiter last in the input begins the last unit",
         0,
         256,
         cat({nal(kIdr, kFirst), avc_aud}),
         {nal(kIdr, kFirst), cat({avc_aud, kAvcEnd})}},
        {"AVC: nothing but the pattern is no unit", 0, 256, {}, {}},
        {"AVC: bytes without a start code are no unit", 0, 256, {1, 2, 3, 0, 0}, {}},
        {"HEVC: the pattern ends the last unit and comes alone",
         1,
         256,
         hevc_idr,
         {hevc_idr, hevc_end}},
        // 16 bytes of buffer, 32 of ring: the second start code is cut after its header byte by
        // the first fill; it is read whole after the next.
        {"AVC: a start code cut by the fill waits for its bytes",
         0,
         16,
         cat({{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
              {0, 0, 1, kSlice, kFirst, 7, 7}}),
         {cat({{0, 0, 1, kSlice, kFirst, 7, 7}, kAvcEnd})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(std::string(c.input.begin(), c.input.end()));
        SplitInput split(c.buffer_size, c.codec, false);
        AL_TBuffer* buffer =
            AL_Buffer_Create_And_Allocate(AL_GetDefaultAllocator(), c.buffer_size, nullptr);
        for (size_t i = 0; i < c.units.size(); ++i) {
            uint8_t flags = 0;
            const uint32_t n = split.ReadStream(in, buffer, &flags);
            ASSERT_EQ(n, c.units[i].size()) << "unit " << i;
            EXPECT_TRUE(std::equal(c.units[i].begin(), c.units[i].end(), AL_Buffer_GetData(buffer)))
                << "unit " << i;
            EXPECT_EQ(flags, 6) << "unit " << i;
        }
        uint8_t flags = 0;
        EXPECT_EQ(split.ReadStream(in, buffer, &flags), 0u);
        AL_Buffer_Destroy(buffer);
    }
}

TEST(SplitInput, OversizedUnitAndUnknownCodecFail) {
    Bytes big = nal(kIdr, kFirst, 300);
    Bytes next = nal(kSlice, kFirst);
    big.insert(big.end(), next.begin(), next.end());
    std::istringstream in(std::string(big.begin(), big.end()));
    SplitInput split(64, 0, false);
    AL_TBuffer* buffer = AL_Buffer_Create_And_Allocate(AL_GetDefaultAllocator(), 64, nullptr);
    uint8_t flags = 0;
    EXPECT_THROW(split.ReadStream(in, buffer, &flags), std::runtime_error);
    AL_Buffer_Destroy(buffer);
    EXPECT_THROW(SplitInput(64, 5, false), std::runtime_error);
}

TEST(OtherLoaders, SizesFileAndPlainReads) {
    std::istringstream sizes("3\n2\nx\n5\n");
    std::istringstream in("abcdefgh");
    SplitInputFromSizes loader(sizes);
    AL_TBuffer* buffer = AL_Buffer_Create_And_Allocate(AL_GetDefaultAllocator(), 4, nullptr);
    uint8_t flags = 0;
    EXPECT_EQ(loader.ReadStream(in, buffer, &flags), 3u);
    EXPECT_EQ(flags, 6);
    EXPECT_EQ(loader.ReadStream(in, buffer, &flags), 2u);
    EXPECT_EQ(loader.ReadStream(in, buffer, &flags), 0u);  // "x" ends the stream
    EXPECT_EQ(loader.ReadStream(in, buffer, &flags), 0u);
    std::istringstream too_big("9\n");
    SplitInputFromSizes big(too_big);
    EXPECT_THROW(big.ReadStream(in, buffer, &flags), std::runtime_error);
    std::istringstream plain("abcdef");
    BasicLoader basic;
    EXPECT_EQ(basic.ReadStream(plain, buffer, &flags), 4u);
    EXPECT_EQ(basic.ReadStream(plain, buffer, &flags), 2u);
    AL_Buffer_Destroy(buffer);
}

}  // namespace
