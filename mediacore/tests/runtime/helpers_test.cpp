/*
 * Checks small helpers against fixed tables: hex digits, the 7-byte ADTS header, the frame-start
 * test on H.264 units, build time text, uptime and folder lookup. The tests share no state and can
 * run in any order.
 */
#include "mediacore/runtime/helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "mediacore/app/build_time.h"

namespace {

TEST(BytesToHexUpper, TwoDigitsPerByteHighHalfFirst) {
    const uint8_t bytes[] = {0x0A, 0xFF, 0x00, 0x9c};
    char out[9] = "........";
    // Exactly two digits per byte are written and no terminator: the dots after 0AFF survive, and
    // the string ends at the zero already in out[8].
    bytes_to_hex_upper(bytes, out, 2);
    EXPECT_STREQ(out, "0AFF....");
    bytes_to_hex_upper(bytes, out, 4);
    EXPECT_STREQ(out, "0AFF009C");
    bytes_to_hex_upper(bytes, out, 0);
    bytes_to_hex_upper(bytes, out, -3);
    EXPECT_STREQ(out, "0AFF009C");
}

TEST(AdtsHeader, FrameLengthsAndFixedFields) {
    struct Case {
        int length;
        uint8_t expected[7];
    };
    // The 13-bit length spans bytes 3 to 5. 371 is 0x173, so byte 4 is 371 >> 3 = 0x2E and byte 5
    // is (3 << 5) | 0x1F = 0x7F; 8191 sets all 13 bits.
    const Case cases[] = {
        {371, {0xFF, 0xF1, 0x4C, 0x80, 0x2E, 0x7F, 0xFC}},
        {7, {0xFF, 0xF1, 0x4C, 0x80, 0x00, 0xFF, 0xFC}},
        {8191, {0xFF, 0xF1, 0x4C, 0x83, 0xFF, 0xFF, 0xFC}},
    };
    for (const auto& c : cases) {
        uint8_t header[7] = {};
        adts_header_fill(header, c.length);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(header[i], c.expected[i]) << c.length << " " << i;
    }
}

TEST(FrameStartNal, SliceIdrAndSpsAfterAFourByteStartCode) {
    // The low five bits of 0x41, 0x65 and 0x67 are 1, 5 and 7. 0x40 and 0x02 must be accepted too.
    const std::pair<uint8_t, bool> cases[] = {{0x41, true},  {0x65, true},  {0x67, true},
                                              {0x68, false}, {0x06, false}, {0x40, true},
                                              {0x02, true},  {0x09, false}};
    for (const auto& c : cases) {
        const uint8_t unit[] = {0, 0, 0, 1, c.first};
        EXPECT_EQ(is_frame_start_nal(unit), c.second) << int(c.first);
    }
}

TEST(BuildTime, CompilerDateAndTimeBecomeIsoText) {
    const struct {
        const char* date;
        const char* time;
        const char* expected;
    } cases[] = {
        {"Mar  6 2026", "09:05:07", "2026-03-06 09:05:07"},
        {"Jan 31 2027", "23:59:59", "2027-01-31 23:59:59"},
        {"Dec  1 2025", "00:00:00", "2025-12-01 00:00:00"},
    };
    for (const auto& c : cases) {
        char out[64];
        build_time_format(c.date, c.time, out, sizeof out);
        EXPECT_STREQ(out, c.expected) << c.date;
    }
    const std::string built = build_time_text();
    // The real build time differs from build to build, so only its shape is compared, d meaning a
    // digit.
    const std::string shape = "dddd-dd-dd dd:dd:dd";
    ASSERT_EQ(built.size(), shape.size()) << built;
    for (size_t i = 0; i < shape.size(); ++i)
        EXPECT_EQ(shape[i] == 'd', built[i] >= '0' && built[i] <= '9') << built;
}

TEST(Uptime, CountsFromBoot) {
    EXPECT_GT(uptime_seconds(), 0);
    EXPECT_EQ(dir_exists("/"), 1);
    EXPECT_EQ(dir_exists("/no/such/folder"), 0);
}

}  // namespace
