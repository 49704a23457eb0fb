/*
 * Computes the checksum byte by byte through a 256-entry table built on the first call, each entry
 * being its index shifted through eight polynomial steps; empty input returns the initial value
 * 0xFFFFFFFF.
 */
#include "mediacore/outputs/ts/ts_crc.h"

#include <array>

namespace {
std::array<uint32_t, 256> make_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        table[i] = c;
    }
    return table;
}
}  // namespace

uint32_t ts_crc32_mpeg2(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = make_table();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}
