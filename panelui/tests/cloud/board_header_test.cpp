// The board firmware header: kinds by identifier, the fields, and the header check with its two
// refusals printed as the board tools expect them.
#include "panelui/cloud/board_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds the header that both tests feed to the readers and the check: 0x11 filler throughout,
// then the identifier in bytes 0-15, the size in 48-51 and the word in 80-81, both high byte
// first, and the device in 52. A negative kind keeps the filler as its identifier, which matches
// no known kind.
std::vector<uint8_t> header(int kind, uint32_t size, uint8_t device, uint16_t word) {
    std::vector<uint8_t> h(kBoardHeaderBytes, 0x11);
    if (kind >= 0) std::copy(kBoardKindIds[kind], kBoardKindIds[kind] + 16, h.begin());
    h[48] = static_cast<uint8_t>(size >> 24);
    h[49] = static_cast<uint8_t>(size >> 16);
    h[50] = static_cast<uint8_t>(size >> 8);
    h[51] = static_cast<uint8_t>(size);
    h[52] = device;
    h[80] = static_cast<uint8_t>(word >> 8);
    h[81] = static_cast<uint8_t>(word);
    return h;
}

TEST(BoardHeader, KindsAndFields) {
    // The temporary header lives until the whole expression ends, so its data pointer stays valid
    // during the call.
    for (int kind = 0; kind < kBoardKinds; ++kind)
        EXPECT_EQ(board_header_kind(header(kind, 0, 0, 0).data()), kind);
    EXPECT_EQ(board_header_kind(header(-1, 0, 0, 0).data()), kBoardKindNone);
    EXPECT_EQ(board_header_kind(nullptr), kBoardKindNone);

    // Four different size bytes make a wrong byte order show: reversed, they would read
    // 0x04030201.
    const std::vector<uint8_t> h = header(2, 0x01020304, 81, 0);
    EXPECT_EQ(board_header_data_size(h.data()), 0x01020304u);
    EXPECT_EQ(board_header_device(h.data()), 81);
    EXPECT_FALSE(board_header_is_board_firmware(h.data()));
    EXPECT_TRUE(board_header_is_board_firmware(header(0, 0, 0, 0).data()));

    // Classified only when the reference names the same kind.
    EXPECT_EQ(board_header_classify(h.data(), header(2, 9, 9, 9).data()), 2);
    EXPECT_EQ(board_header_classify(h.data(), header(0, 0, 0, 0).data()), kBoardKindNone);
    // Two equal identifiers are not enough; the kind must also be a known one.
    EXPECT_EQ(board_header_classify(header(-1, 0, 0, 0).data(), header(-1, 0, 0, 0).data()),
              kBoardKindNone);
}

TEST(BoardHeader, Check) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t length;
        bool ok;
        const char* printed;
    };
    // The size limit is inclusive. The last row's bytes are a complete, acceptable header, so only
    // the length of 127 refuses it.
    const Case cases[] = {
        {"board firmware at the size limit", header(0, kBoardDataSizeMax, 1, 0xABCD), 128, true,
         ""},
        {"one byte beyond the limit", header(0, kBoardDataSizeMax + 1, 1, 0), 128, false,
         ":file size failed\r"},
        {"audio-effect board kind", header(2, 10, 81, 0), 128, false, ":guid failed\r"},
        {"unknown identifier", header(-1, 10, 1, 0), 128, false, ":guid failed\r"},
        {"header cut short", header(0, 10, 1, 0), 127, false, ":guid failed\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint16_t word = 0;
        testing::internal::CaptureStdout();
        EXPECT_EQ(board_header_check(c.bytes.data(), c.length, &word), c.ok);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        // The word is compared only after acceptance: bytes 0xAB and 0xCD give 0xABCD.
        if (c.ok) {
            EXPECT_EQ(word, 0xABCD);
        }
    }
}

}  // namespace
