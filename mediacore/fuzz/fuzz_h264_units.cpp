// The H.264 unit helpers on arbitrary bytes: the NAL splitter, the key-unit rule, the AVCC
// conversion, and the SPS reader on the data itself and on every SPS the splitter finds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mediacore/outputs/h264/h264_units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t width = 0, height = 0;
    sps_parse_size(data, size, &width, &height);
    const bool key = h264_is_key_unit(data, size);
    bool idr_first_slice = false, slice_seen = false;
    for (const NalSpan& nal : h264_split_nal_units(data, size)) {
        if (nal.header >= size || nal.end > size || nal.header > nal.end) __builtin_trap();
        const uint8_t type = data[nal.header] & 0x1F;
        if (!slice_seen && type >= 1 && type <= 5) {
            slice_seen = true;
            idr_first_slice = type == 5;
        }
        if (type == 7) sps_parse_size(data + nal.header, nal.end - nal.header, &width, &height);
    }
    // The rule and the splitter see the same first slice.
    if (key != idr_first_slice) __builtin_trap();
    std::vector<uint8_t> avcc;
    const size_t added = h264_append_avcc(data, size, avcc);
    if (added != avcc.size()) __builtin_trap();
    return 0;
}
