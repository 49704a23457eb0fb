#include "common/link_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(LinkFrameText, CommandTextCarriesLowerCaseHexAndSum) {
    LinkFrame frame{0, 1, 0x68, 1, 0, 0, 0, 0};
    LinkFrameText text = frame_text(frame, 'T');
    EXPECT_EQ(std::string(text.data(), text.size()), "<T000168010000006a>");
    EXPECT_EQ(frame.sum, 0x6a);

    LinkFrame high{0xAB, 0xFF, 0xE0, 0x01, 0x05, 0x10, 0x02, 0};
    text = frame_text(high, 'F');
    EXPECT_EQ(std::string(text.data(), text.size()), "<Fabffe001051002a2>");
}

TEST(LinkFrameText, DecodeIsTheInverseOfEncode) {
    LinkFrame frame{7, 200, 0xF0, 0x62, 0x9c, 0x33, 0x01, 0};
    LinkFrameText text = frame_text(frame, 'T');
    LinkFrame back{};
    frame_hex_decode(text.data(), back);
    EXPECT_EQ(std::memcmp(&back, &frame, sizeof frame), 0);
    EXPECT_TRUE(frame_sum_ok(back));
    back.d1 ^= 1;
    EXPECT_FALSE(frame_sum_ok(back));
}

TEST(LinkFrameAnswer, HeaderTakesCommandAndDataButNotAddressOrSerial) {
    const LinkFrame request{3, 0x42, 0x68, 1, 2, 3, 4, 0x77};
    LinkFrame answer{9, 0x10, 0, 0, 0, 0, 0, 0};
    frame_answer_header(answer, request);
    const LinkFrame expected{9, 0x10, 0x68, 1, 2, 3, 4, 0};
    EXPECT_EQ(std::memcmp(&answer, &expected, sizeof answer), 0);
}

TEST(HexPair, DigitsOfEitherCaseAndOthersAsZero) {
    struct Case {
        char high, low;
        uint8_t value;
    } cases[] = {
        {'0', '0', 0x00}, {'9', 'f', 0x9f}, {'A', 'b', 0xab}, {'F', 'F', 0xff},
        {'g', '1', 0x01}, {'1', 'z', 0x10}, {' ', '>', 0x00},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex_pair_to_byte(c.high, c.low), c.value) << c.high << c.low;
}

TEST(PayloadChecksum, LastByteIsTheSumOfTheOthers) {
    uint8_t one[1] = {0x77};
    payload_checksum(one, 1);
    EXPECT_EQ(one[0], 0);
    uint8_t text[5] = {'{', '}', 0xFF, 0x02, 0x99};
    payload_checksum(text, sizeof text);
    EXPECT_EQ(text[4], static_cast<uint8_t>('{' + '}' + 0xFF + 0x02));
    payload_checksum(nullptr, 0);  // nothing to do, no crash
}

TEST(PayloadChecksum, CheckTable) {
    struct Case {
        std::vector<uint8_t> payload;
        bool ok;
    };
    const Case cases[] = {
        {{0x00}, true},                 // one byte: the sum of nothing
        {{0x01}, false},                //
        {{0x80, 0x90, 0x10}, true},     // the sum wraps at 256
        {{0x80, 0x90, 0x11}, false},    //
        {{'A', 'B', 'A' + 'B'}, true},  //
        {{}, false},                    // no trailer at all
    };
    for (const auto& c : cases)
        EXPECT_EQ(payload_checksum_ok(c.payload.data(), c.payload.size()), c.ok)
            << testing::PrintToString(c.payload);
    EXPECT_FALSE(payload_checksum_ok(nullptr, 3));
}

}  // namespace
