// H.264 Annex B helpers for the outputs: start codes, NAL units, the SPS picture size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct NalSpan {
    size_t start_code = 0;  // offset of the start code
    size_t header = 0;      // offset of the NAL header byte
    size_t end = 0;         // end of the NAL unit (next start code or end of data)
};

// The one rule for "key unit" that the recorder, the MP4 writer and the RTMP push share: an
// access unit (Annex B, 3- or 4-byte start codes) is a key unit when its first slice is an IDR
// slice. Parameter sets, SEI and delimiters may come before it in any order, so a unit that
// begins with SEI or SPS and holds an IDR slice is one, and SEI before a plain slice is not.
bool h264_is_key_unit(const uint8_t* data, size_t size);

// Every NAL unit of an Annex B buffer (3- or 4-byte start codes); empty when none is found.
std::vector<NalSpan> h264_split_nal_units(const uint8_t* data, size_t size);

// Appends each NAL unit of an Annex B buffer as a 4-byte big-endian length and its bytes.
// Returns the bytes appended.
size_t h264_append_avcc(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

// Reads one unsigned Exp-Golomb value at *bit (advanced past it); at the end of the data it
// returns 0 and advances one bit.
uint32_t sps_read_ue(const uint8_t* data, size_t size, size_t* bit);

// Picture size from an SPS NAL unit (header byte first, no start code). 1 on success, 0 when the
// bytes are not an SPS.
int sps_parse_size(const uint8_t* sps, size_t len, uint32_t* width, uint32_t* height);
// The same on the bytes as they stand, emulation-prevention bytes included: right only for an SPS
// that has none (nothing in the engine uses it).
int sps_parse_size_escaped(const uint8_t* sps, size_t len, uint32_t* width, uint32_t* height);
