// Access units cut into sections: start codes, delimiter first and unique in length, parameter
// sets before IDR pictures, wrapping in the circular stream buffer.
#include <gtest/gtest.h>

#include "platform/vcu/access_unit.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds an Annex B stream from bare NAL units. Each unit gets the three-byte code 0 0 1; passing
// false puts one more zero in front, so both start code forms can be fed to build_access_unit.
Bytes packet(std::initializer_list<Bytes> nals, bool three_byte_codes = true) {
    Bytes out;
    for (const Bytes& n : nals) {
        if (!three_byte_codes) out.push_back(0);
        out.insert(out.end(), {0, 0, 1});
        out.insert(out.end(), n.begin(), n.end());
    }
    return out;
}

const Bytes kSps = {0x67, 0x64, 0x00, 0x1F, 0xAC};
const Bytes kPps = {0x68, 0xEE, 0x3C, 0x80};
const Bytes kIdr = {0x65, 0x88, 0x84, 0x00, 0x33, 0xFF};
const Bytes kP = {0x41, 0x9A, 0x02, 0x04, 0x05, 0x06, 0x07};
const Bytes kTinyP = {0x41, 0x9A};  // 4 + 2 bytes: the delimiter's length

std::vector<uint32_t> lengths(const vcu::AccessUnit& au) {
    std::vector<uint32_t> out;
    for (const auto& s : au.sections)
        out.push_back(s.length);
    return out;
}

TEST(AccessUnit, EveryNalGetsAFourByteStartCodeBehindOurDelimiter) {
    vcu::ParamSetCache cache;
    const Bytes in = packet({{0x09, 0xF0}, kSps, kPps, kIdr});  // the encoder's own delimiter
    const vcu::AccessUnit au = vcu::build_access_unit(false, in.data(), in.size(), 2, cache);
    EXPECT_TRUE(au.idr);
    // The delimiter takes 6 bytes, and each other section is its NAL plus a four-byte start code:
    // 5 + 4, 4 + 4 and 6 + 4. The 0x09 unit in the input adds no fifth section.
    EXPECT_EQ(lengths(au), (std::vector<uint32_t>{6, 9, 8, 10}));
    // The last byte is 0x10, not the input's 0xF0, which shows that the delimiter was rebuilt for
    // the slice type passed in.
    EXPECT_EQ(Bytes(au.bytes.begin(), au.bytes.begin() + 6), (Bytes{0, 0, 0, 1, 0x09, 0x10}));
    EXPECT_EQ(au.sections[1].flags, AL_SECTION_CONFIG_FLAG);
    EXPECT_EQ(au.sections.back().flags, AL_SECTION_END_FRAME_FLAG);
}

TEST(AccessUnit, ParameterSetsAreRepeatedBeforeAnIdrThatLacksThem) {
    vcu::ParamSetCache cache;
    const Bytes first = packet({kSps, kPps, kIdr});
    // The result is dropped on purpose: this call only leaves the SPS and PPS in the cache for the
    // next one.
    vcu::build_access_unit(false, first.data(), first.size(), 2, cache);
    const Bytes bare = packet({kIdr});
    const vcu::AccessUnit au = vcu::build_access_unit(false, bare.data(), bare.size(), 2, cache);
    EXPECT_EQ(lengths(au), (std::vector<uint32_t>{6, 9, 8, 10}));
    // A picture that is not IDR gets no parameter sets although the cache holds them: 6, then 7 +
    // 4 = 11.
    const Bytes p = packet({kP});
    EXPECT_EQ(lengths(vcu::build_access_unit(false, p.data(), p.size(), 1, cache)),
              (std::vector<uint32_t>{6, 11}));
}

TEST(AccessUnit, NoOtherSectionHasTheDelimiterLength) {
    vcu::ParamSetCache cache;
    const Bytes avc = packet({kTinyP}, false);
    // With its start code the slice would be 4 + 2 = 6 bytes, as long as the delimiter, so it must
    // come out one byte longer.
    EXPECT_EQ(lengths(vcu::build_access_unit(false, avc.data(), avc.size(), 1, cache)),
              (std::vector<uint32_t>{6, 7}));
    const Bytes hevc = packet({{0x02, 0x01, 0xD0}}, false);  // TRAIL_R, 4 + 3 bytes
    const vcu::AccessUnit au = vcu::build_access_unit(true, hevc.data(), hevc.size(), 1, cache);
    // The HEVC delimiter has a two-byte header and so takes 7 bytes, which makes 7 the length to
    // avoid here; the slice grows from 7 to 8.
    EXPECT_EQ(lengths(au), (std::vector<uint32_t>{7, 8}));
    EXPECT_EQ(Bytes(au.bytes.begin(), au.bytes.begin() + 7), (Bytes{0, 0, 0, 1, 0x46, 0x01, 0x30}));
}

TEST(AccessUnit, WritingWrapsAtTheBufferEndAndRefusesWhatDoesNotFit) {
    vcu::ParamSetCache cache;
    const Bytes in = packet({kSps, kPps, kIdr});
    const vcu::AccessUnit au = vcu::build_access_unit(false, in.data(), in.size(), 2, cache);
    // The unit is 6 + 9 + 8 + 10 = 33 bytes, so written from offset 30 it fills 30 to 39 and goes
    // on at 0 to 22.
    Bytes buffer(40, 0xEE);
    AL_TStreamMetaData* meta = AL_StreamMetaData_Create(8);
    ASSERT_TRUE(vcu::write_access_unit(au, buffer.data(), buffer.size(), 30, meta));
    ASSERT_EQ(meta->uNumSection, 4);
    EXPECT_EQ(meta->pSections[0].uOffset, 30u);
    EXPECT_EQ(meta->pSections[1].uOffset, 36u);  // 9 bytes from 36: wraps after 4
    // Reads every section back modulo the buffer size, as a consumer of the circular buffer has
    // to.
    Bytes read;
    for (int i = 0; i < meta->uNumSection; ++i)
        for (uint32_t k = 0; k < meta->pSections[i].uLength; ++k)
            read.push_back(buffer[(meta->pSections[i].uOffset + k) % buffer.size()]);
    EXPECT_EQ(read, au.bytes);

    // 32 bytes are one too few for the 33. The metadata still lists four sections from the write
    // before, so the refusal must also clear it.
    Bytes small(32, 0xEE);
    EXPECT_FALSE(vcu::write_access_unit(au, small.data(), small.size(), 0, meta));
    EXPECT_EQ(meta->uNumSection, 0);
    EXPECT_EQ(small, Bytes(32, 0xEE)) << "nothing written";
    // Here the bytes would fit, but two section slots cannot describe four sections.
    AL_TStreamMetaData* few = AL_StreamMetaData_Create(2);
    EXPECT_FALSE(vcu::write_access_unit(au, buffer.data(), buffer.size(), 0, few));
    AL_MetaData_Destroy(&few->tMeta);
    AL_MetaData_Destroy(&meta->tMeta);
}

TEST(AccessUnit, SeiNalHasEmulationPrevention) {
    const uint8_t payload[] = {0, 0, 1, 5};
    const Bytes nal = vcu::build_sei_nal(false, true, 5, payload, 4, 0);
    // The payload's 0 0 1 would read as a start code, so a 3 goes in after the two zeros. The size
    // byte stays 4 because it counts the payload before that insertion.
    EXPECT_EQ(nal, (Bytes{0, 0, 0, 1, 0x06, 5, 4, 0, 0, 3, 1, 5, 0x80}));
}

}  // namespace
