/*
 * Recognises a board firmware header by its first 16 bytes and reads its fields at fixed offsets.
 * The kind lookup is the base that classification, the firmware test and the full check go
 * through. Nothing is kept between calls. The device and size getters test neither pointer nor
 * length, so the caller must already hold the whole header.
 */
#include "panelui/cloud/board_header.h"

#include <cstdio>
#include <cstring>

// A row's position is the kind number that callers act on, so the rows must keep their order.
const uint8_t kBoardKindIds[kBoardKinds][kBoardKindIdBytes] = {
    {0x57, 0x59, 0xad, 0xa8, 0x5c, 0xbb, 0x40, 0x77, 0x92, 0xd9, 0x8d, 0xfb, 0x63, 0x14, 0x5a,
     0xe7},
    {0x85, 0xf7, 0x7b, 0x73, 0x36, 0x7b, 0x24, 0xc9, 0xb9, 0xda, 0x73, 0x2a, 0xdf, 0x4a, 0x23,
     0xae},
    {0x62, 0x05, 0x7f, 0x97, 0x28, 0x63, 0x45, 0xec, 0x8a, 0x7b, 0xd2, 0xb3, 0x8d, 0x90, 0x14,
     0xec},
    {0x14, 0xdf, 0xfe, 0x0b, 0xc3, 0xca, 0x4d, 0xce, 0xb7, 0xd2, 0xab, 0xa0, 0x38, 0x53, 0x9e,
     0x14},
    {0x63, 0x05, 0x7f, 0x97, 0x28, 0x63, 0x45, 0xec, 0x8a, 0x7b, 0xd2, 0xb3, 0x8d, 0x90, 0x14,
     0xed},
};

namespace {

constexpr size_t kDataSizeAt = 48;
constexpr size_t kDeviceAt = 52;
constexpr size_t kWordAt = 80;

}  // namespace

uint8_t board_header_kind(const uint8_t* header) {
    if (!header) return kBoardKindNone;
    for (int k = 0; k < kBoardKinds; ++k)
        if (std::memcmp(header, kBoardKindIds[k], kBoardKindIdBytes) == 0)
            return static_cast<uint8_t>(k);
    return kBoardKindNone;
}

uint8_t board_header_classify(const uint8_t* header, const uint8_t* reference) {
    if (!header || !reference || std::memcmp(header, reference, kBoardKindIdBytes) != 0)
        return kBoardKindNone;
    return board_header_kind(header);
}

bool board_header_is_board_firmware(const uint8_t* header) {
    return board_header_kind(header) == 0;
}

uint8_t board_header_device(const uint8_t* header) {
    return header[kDeviceAt];
}

// The shifts fix the byte order whatever the host uses: bytes 00 01 02 03 give 66051.
uint32_t board_header_data_size(const uint8_t* header) {
    const uint8_t* b = header + kDataSizeAt;
    return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
           static_cast<uint32_t>(b[2]) << 8 | b[3];
}

// The length is tested before any field is read. *word is written only on success, and word may be
// null.
bool board_header_check(const uint8_t* header, size_t length, uint16_t* word) {
    if (!header || length < kBoardHeaderBytes || !board_header_is_board_firmware(header)) {
        std::printf(":guid failed\r");
        return false;
    }
    if (board_header_data_size(header) > kBoardDataSizeMax) {
        std::printf(":file size failed\r");
        return false;
    }
    if (word) *word = static_cast<uint16_t>(header[kWordAt] << 8 | header[kWordAt + 1]);
    return true;
}
