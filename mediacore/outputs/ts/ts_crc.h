// CRC-32/MPEG-2 of the transport stream tables (polynomial 0x04C11DB7, initial value 0xFFFFFFFF,
// no reflection, no final inversion). Both the muxer and the file writer use it. Pure function.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t ts_crc32_mpeg2(const uint8_t* data, size_t size);
