// What a decode channel takes, one rule for every producer (NDI inputs, USB cameras) and for the
// channel's input itself: units reach a channel without a leading access-unit delimiter, and a
// stream starts at the first unit that carries a sequence parameter set before its first slice
// (its level allocates the channel). Cameras and NDI senders (x264 with aud=1) put a delimiter,
// and some an SEI, before the parameter sets.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of the delimiter (start code, header and its one payload byte) at the unit's start;
// 0 when the unit does not begin with one.
size_t leading_delimiter_size(const uint8_t* data, size_t size);

// The level_idc of the unit's sequence parameter set when one comes before its first slice
// (behind a three- or four-byte start code, its level byte within the unit); -1 otherwise.
int unit_sequence_level(const uint8_t* data, size_t size);
