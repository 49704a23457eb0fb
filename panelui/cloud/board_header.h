// The 128-byte header of a board firmware file: its kind (the first 16 bytes, compared with the
// kind table), the data size (bytes 48-51, big-endian), the target device (byte 52) and a 16-bit
// word at byte 80 (big-endian) that only the header check reads. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kBoardHeaderBytes = 128;
constexpr size_t kBoardKindIdBytes = 16;
constexpr int kBoardKinds = 5;
constexpr uint8_t kBoardKindNone = 255;
constexpr uint32_t kBoardDataSizeMax = 0x3FFF80;

// The kind identifiers in table order (0 board firmware, 1 not supported, 2 audio-effect board,
// 3 and 4 dropped).
extern const uint8_t kBoardKindIds[kBoardKinds][kBoardKindIdBytes];

// The kind index of a header (at least 16 bytes), or 255.
uint8_t board_header_kind(const uint8_t* header);
// The kind index when the header's identifier is in the table and equals the reference header's,
// else 255.
uint8_t board_header_classify(const uint8_t* header, const uint8_t* reference);
// Whether the first 16 bytes are the board-firmware (kind 0) identifier.
bool board_header_is_board_firmware(const uint8_t* header);
uint8_t board_header_device(const uint8_t* header);
uint32_t board_header_data_size(const uint8_t* header);

// The check of a whole header (`length` bytes): the board-firmware identifier (else
// ":guid failed\r") and a data size of at most 0x3FFF80 (else ":file size failed\r"); the word at
// byte 80 goes to *word. false, printed, for a failed check or a header shorter than 128 bytes.
bool board_header_check(const uint8_t* header, size_t length, uint16_t* word);
