// Access units as the codec kit delivers them: every NAL unit in its own section with a 4-byte
// start code, an access-unit delimiter first, parameter sets before every IDR picture, the
// end-of-frame flag on the last section.
//
// The delimiter section is exactly 6 bytes (AVC) or 7 (HEVC) and no other section has that
// length, so readers may cut the stream at sections of that size: a NAL unit that would give the
// same length gets one trailing zero byte, which the byte-stream format allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vcu/kit_meta.h"

namespace vcu {

struct PlannedSection {
    uint32_t start;  // in AccessUnit::bytes
    uint32_t length;
    uint32_t flags;
};

struct AccessUnit {
    std::vector<uint8_t> bytes;
    std::vector<PlannedSection> sections;
    bool idr = false;
};

// The NAL units of an Annex B byte stream, without their start codes.
struct NalView {
    const uint8_t* data;
    size_t size;
};
std::vector<NalView> split_annexb(const uint8_t* data, size_t size);

// Remembers the newest parameter sets so that they can be repeated before an IDR picture that
// came without them.
struct ParamSetCache {
    std::vector<std::vector<uint8_t>> sets;  // VPS (HEVC), SPS, PPS in stream order
};

// Builds one access unit from an encoder packet. `slice_type` (AL_ESliceType) selects the
// delimiter's picture type. Encoder delimiters are dropped; ours comes first.
AccessUnit build_access_unit(bool hevc, const uint8_t* packet, size_t size, int slice_type,
                             ParamSetCache& cache);

// Writes the unit into a circular buffer of `buffer_size` bytes from `offset`, wrapping at the
// end, and lists its sections in `meta` (cleared first). False, with nothing listed, when the unit
// is larger than the buffer or has more sections than `meta` holds.
bool write_access_unit(const AccessUnit& unit, uint8_t* buffer, size_t buffer_size, uint32_t offset,
                       AL_TStreamMetaData* meta);

// Inserts an SEI NAL unit (with its start code) as a prefix section behind the delimiter and the
// parameter sets, before the picture data.
void insert_prefix_sei(AccessUnit& unit, const std::vector<uint8_t>& nal);

// Sizes of the delimiter section.
constexpr uint32_t kAvcDelimiterSize = 6;
constexpr uint32_t kHevcDelimiterSize = 7;

// An SEI NAL unit (with its 4-byte start code) carrying one message.
std::vector<uint8_t> build_sei_nal(bool hevc, bool prefix, int payload_type, const uint8_t* payload,
                                   int size, int temporal_id);

}  // namespace vcu
