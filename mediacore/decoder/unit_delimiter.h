// Access units reach a decode channel without a leading access-unit delimiter: the channel's input
// looks for the sequence parameter set in the unit's first NAL header (byte 4), so a source that
// puts a delimiter first (NDI senders, x264 with aud=1) would never be decoded otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of the delimiter (start code, header and its one payload byte) at the unit's start;
// 0 when the unit does not begin with one.
size_t leading_delimiter_size(const uint8_t* data, size_t size);
