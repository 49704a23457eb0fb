// Key-unit tests on H.264/H.265 access units that begin with a four-byte start code: they look at
// the first NAL header (byte 4) only, and a unit shorter than five bytes is never a key unit.
#pragma once

#include <cstddef>
#include <cstdint>

// The send thread's flag: an H.265 VPS (0x40) or an H.264 unit whose NAL type's low bits are 7
// (a sequence parameter set in front, 0x67).
inline bool ndi_hx_send_key_flag(const uint8_t* data, size_t size) {
    if (!data || size < 5) return false;
    return data[4] == 0x40 || (data[4] & 0x0F) == 7;
}

// The gated hand-over's flag: 0x40, or an IDR slice or sequence parameter set ((byte & 0x1D) = 5).
inline bool ndi_hx_is_key_unit(const uint8_t* data, size_t size) {
    if (!data || size < 5) return false;
    return data[4] == 0x40 || (data[4] & 0x1D) == 5;
}
