/*
 * Looks for start codes in one H.264 unit held in memory, keeping no state between calls and
 * changing nothing in the unit.
 */
#include "mediacore/decoder/unit_delimiter.h"

namespace {

constexpr uint8_t kDelimiterHeader = 0x09;
constexpr size_t kLongStartCode = 4, kShortStartCode = 3;
constexpr size_t kDelimiterNalBytes = 2;  // header and primary picture type
constexpr int kSpsType = 7;
constexpr int kFirstSliceType = 1, kLastSliceType = 5;
constexpr size_t kSpsLevelOffset = 3;  // header, profile_idc, constraint flags, level_idc

}  // namespace

// A delimiter behind a long start code gives 6 and behind a short one 5, provided at least one
// more byte follows.
size_t leading_delimiter_size(const uint8_t* data, size_t size) {
    if (!data) return 0;
    // Something must follow the delimiter for it to be worth taking off.
    if (size > kLongStartCode + kDelimiterNalBytes && data[0] == 0 && data[1] == 0 &&
        data[2] == 0 && data[3] == 1 && data[kLongStartCode] == kDelimiterHeader)
        return kLongStartCode + kDelimiterNalBytes;
    if (size > kShortStartCode + kDelimiterNalBytes && data[0] == 0 && data[1] == 0 &&
        data[2] == 1 && data[kShortStartCode] == kDelimiterHeader)
        return kShortStartCode + kDelimiterNalBytes;
    return 0;
}

int unit_sequence_level(const uint8_t* data, size_t size) {
    if (!data) return -1;
    // The bound keeps the header byte at i + 3 readable. A four-byte start code needs no case of
    // its own: its last three bytes match one position later.
    for (size_t i = 0; i + kShortStartCode < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const size_t header = i + kShortStartCode;
        const int type = data[header] & 0x1F;
        // With the start code at 0 the header is at 3 and the level at 6, so fewer than 7 bytes
        // give -1.
        if (type == kSpsType)
            return header + kSpsLevelOffset < size ? data[header + kSpsLevelOffset] : -1;
        if (type >= kFirstSliceType && type <= kLastSliceType) return -1;
        i = header;
    }
    return -1;
}
