// Basic types of the codec kit stand-in: addresses, handles, dimensions and FourCC codes.
#pragma once

#include <cstdint>

using AL_PADDR = uint64_t;  // physical address as the logic and the codec see it
using AL_VADDR = uint8_t*;  // the same memory as this process sees it
using AL_HANDLE = void*;

struct AL_TDimension {
    int32_t iWidth;
    int32_t iHeight;
};

// FourCC codes pack their four letters little-endian: 'N' 'V' '1' '2' -> 0x3231564E.
using TFourCC = uint32_t;
constexpr TFourCC FOURCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
