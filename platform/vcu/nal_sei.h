// SEI messages of an Annex B access unit (H.264 or HEVC): the decode engine reports each one
// before it decodes the unit. Malformed SEI NAL units are passed over where they break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct SeiMessage {
    bool prefix;  // always true for H.264
    int payload_type;
    const uint8_t* payload;  // emulation prevention removed; valid during the call only
    size_t payload_size;
};

void for_each_sei(const uint8_t* data, size_t size, bool hevc,
                  const std::function<void(const SeiMessage&)>& visit);

// Byte offsets of the NAL units of an Annex B unit (first byte after each start code).
std::vector<size_t> nal_unit_starts(const uint8_t* data, size_t size);
