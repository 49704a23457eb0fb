#include "mediacore/decoder/unit_delimiter.h"

namespace {

constexpr uint8_t kDelimiterHeader = 0x09;
constexpr size_t kLongStartCode = 4, kShortStartCode = 3;
constexpr size_t kDelimiterNalBytes = 2;  // header and primary picture type

}  // namespace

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
