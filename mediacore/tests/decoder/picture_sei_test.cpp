// The per-picture SEI list: what the end of parsing takes off the stream buffer, the bad sections
// it refuses, and the numbered dump at the end of decoding.
#include "mediacore/decoder/picture_sei.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/vcu/kit_allocator.h"

namespace {

using DECODER::PictureSeiList;

// Two bare buffers that serve only as carriers of metadata: the SEI record hangs on the stream,
// the list of sections on the picture. A section points back at the stream, and that link is how
// Collect gets from a picture to its messages. Both buffers live until the end of the scope, so
// they outlast a list declared after them.
struct Buffers {
    AL_TBuffer* picture = AL_Buffer_Create(AL_GetDefaultAllocator(), nullptr);
    AL_TBuffer* stream = AL_Buffer_Create(AL_GetDefaultAllocator(), nullptr);
    ~Buffers() {
        AL_Buffer_Destroy(picture);
        AL_Buffer_Destroy(stream);
    }
    // The first call creates the record and hangs it on the stream; later calls find it there and
    // append. It has room for 4 messages and 64 payload bytes in total, and the result of the
    // append is not checked here, so a test that needs more must enlarge the record.
    void add_sei(uint32_t type, std::initializer_list<uint8_t> bytes) {
        auto* sei =
            reinterpret_cast<AL_TSeiMetaData*>(AL_Buffer_GetMetaData(stream, AL_META_TYPE_SEI));
        if (!sei) {
            sei = AL_SeiMetaData_Create(4, 64);
            AL_Buffer_AddMetaData(stream, &sei->tMeta);
        }
        // This vector is gone when the function returns, yet the dump prints the bytes later, so
        // the record has to hold its own copy.
        const std::vector<uint8_t> data(bytes);
        AL_SeiMetaData_AddPayload(sei, true, type, data.data(), static_cast<uint32_t>(data.size()));
    }
    // Sections are appended in call order, at most 4, and the parsing id given to Collect is an
    // index into them. `from` may be null, which makes a section without a stream buffer.
    void add_section(int state, AL_TBuffer* from) {
        auto* handles = reinterpret_cast<AL_THandleMetaData*>(
            AL_Buffer_GetMetaData(picture, AL_META_TYPE_HANDLE));
        if (!handles) {
            handles = AL_HandleMetaData_Create(4);
            AL_Buffer_AddMetaData(picture, &handles->tMeta);
        }
        AL_HandleMetaData_AddHandle(handles, state, from);
    }
};

// Both messages share one record and come out in the order they were added, each as a block of its
// own with the same frame number. Sizes are decimal, the payload two lower-case hex digits per
// byte: 0x0A gives "0a".
TEST(PictureSei, TakesTheStreamsMessagesAndDumpsThemNumbered) {
    Buffers b;
    b.add_sei(5, {0x01, 0x02, 0x0A});
    b.add_sei(4, {0xB5});
    b.add_section(AL_DEC_HANDLE_STATE_PROCESSING, b.stream);
    PictureSeiList list;
    list.Collect(b.picture, 0);
    EXPECT_EQ(AL_Buffer_GetMetaData(b.stream, AL_META_TYPE_SEI), nullptr);  // taken off
    EXPECT_EQ(list.pictures(), 1u);
    std::ostringstream companion;
    list.Release(b.picture, &companion, 7);
    EXPECT_EQ(companion.str(),
              "Num Frame: 7\nis_prefix: true\nsei_payload_type: 5\nsei_payload_size: 3\nraw:\n"
              "01 02 0a\n\n"
              "Num Frame: 7\nis_prefix: true\nsei_payload_type: 4\nsei_payload_size: 1\nraw:\n"
              "b5\n\n");
    EXPECT_EQ(list.pictures(), 0u);
}

// The stream to write to is optional, but releasing is not: the entry must go in both cases, or
// records would pile up whenever no dump is wanted.
TEST(PictureSei, WithoutACompanionTheRecordsAreStillReleased) {
    Buffers b;
    b.add_sei(5, {1});
    b.add_section(AL_DEC_HANDLE_STATE_PROCESSING, b.stream);
    PictureSeiList list;
    list.Collect(b.picture, 0);
    list.Release(b.picture, nullptr, 0);  // the leak checker sees the record freed
    EXPECT_EQ(list.pictures(), 0u);
    list.Release(b.picture, nullptr, 1);  // a picture with no entry: nothing
}

// Each row has exactly one section, so 0 is the only valid parsing id and 1 is already one past
// the end.
TEST(PictureSei, SectionsThatGiveNothingOrFail) {
    const struct {
        const char* name;
        int state;
        bool stream;
        int parsing_id;
        const char* error;  // null: nothing collected, no error
    } cases[] = {
        {"used-up section", AL_DEC_HANDLE_STATE_PROCESSED, true, 0, nullptr},
        {"id equal to the count", AL_DEC_HANDLE_STATE_PROCESSING, true, 1,
         "ParsingId is out of bounds"},
        {"negative id", AL_DEC_HANDLE_STATE_PROCESSING, true, -1, "ParsingId is out of bounds"},
        {"no stream buffer", AL_DEC_HANDLE_STATE_PROCESSING, false, 0, "pStream is not allocated"},
        {"unknown kind", 2, true, 0, "Input parsing error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Buffers b;
        // A message is waiting on the stream in each row, so an empty list afterwards comes from
        // the section and not from a lack of messages.
        b.add_sei(5, {1});
        b.add_section(c.state, c.stream ? b.stream : nullptr);
        PictureSeiList list;
        if (c.error) {
            // The text of the error is compared as well as its type, hence the try block; the
            // failure inside it catches a Collect that returns normally.
            try {
                list.Collect(b.picture, c.parsing_id);
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
        } else {
            list.Collect(b.picture, c.parsing_id);
        }
        // Holds after an error too: a refused section must not leave a half-made entry for the
        // picture.
        EXPECT_EQ(list.pictures(), 0u);
    }
    // A picture without sections: nothing.
    Buffers none;
    PictureSeiList list;
    list.Collect(none.picture, 0);
    EXPECT_EQ(list.pictures(), 0u);
}

// One message slot and 4 payload bytes. The refused 5-byte message must not use up the slot, or
// the second call would fail; the last message is empty, so only the slot count can refuse it.
TEST(PictureSei, FullRecordRefusesMessages) {
    AL_TSeiMetaData* sei = AL_SeiMetaData_Create(1, 4);
    const uint8_t bytes[5] = {};
    EXPECT_FALSE(AL_SeiMetaData_AddPayload(sei, true, 5, bytes, 5));  // larger than the store
    EXPECT_TRUE(AL_SeiMetaData_AddPayload(sei, true, 5, bytes, 4));
    EXPECT_FALSE(AL_SeiMetaData_AddPayload(sei, true, 5, bytes, 0));  // no message slot left
    // This record was never attached to a buffer, so the test has to destroy it itself.
    AL_MetaData_Destroy(&sei->tMeta);
}

// Fields are big-endian: three x, y pairs of primaries, the white point, then two 32-bit
// luminances, 12 + 4 + 8 = 24 bytes. The first pair 33 C2, 86 C4 reads as 13250 and 34500.
TEST(HdrMessages, MasteringDisplayAndLightLevelAreRead) {
    const uint8_t mdcv[24] = {0x33, 0xC2, 0x86, 0xC4, 0x1D, 0x4C, 0x0B, 0xB8,
                              0x84, 0xD0, 0x3E, 0x80, 0x3D, 0x13, 0x40, 0x42,
                              0x00, 0x98, 0x96, 0x80, 0x00, 0x00, 0x00, 0x01};
    // Two 16-bit values: 0x03E8 is 1000 and 0x0190 is 400.
    const uint8_t cll[4] = {0x03, 0xE8, 0x01, 0x90};
    AL_THDRSEIs hdr{};
    EXPECT_FALSE(AL_HDRSEIs_Read(137, mdcv, 23, &hdr));  // one byte short
    EXPECT_FALSE(AL_HDRSEIs_Read(144, cll, 3, &hdr));
    // The length is sufficient here, so it is the message type that gets refused.
    EXPECT_FALSE(AL_HDRSEIs_Read(5, mdcv, 24, &hdr));
    // Refused reads must leave the flags as they were, since a set flag declares its values valid.
    EXPECT_FALSE(hdr.bHasMDCV || hdr.bHasCLL);
    ASSERT_TRUE(AL_HDRSEIs_Read(137, mdcv, 24, &hdr));
    EXPECT_EQ(hdr.tMDCV.display_primaries_x[0], 13250);
    EXPECT_EQ(hdr.tMDCV.display_primaries_y[0], 34500);
    EXPECT_EQ(hdr.tMDCV.display_primaries_x[2], 34000);
    EXPECT_EQ(hdr.tMDCV.white_point_y, 16450);
    EXPECT_EQ(hdr.tMDCV.max_display_mastering_luminance, 10000000u);
    EXPECT_EQ(hdr.tMDCV.min_display_mastering_luminance, 1u);
    ASSERT_TRUE(AL_HDRSEIs_Read(144, cll, 4, &hdr));
    EXPECT_EQ(hdr.tCLL.max_content_light_level, 1000);
    EXPECT_EQ(hdr.tCLL.max_pic_average_light_level, 400);
}

}  // namespace
