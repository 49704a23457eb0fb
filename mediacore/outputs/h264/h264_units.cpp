/*
 * Finds NAL units by their 00 00 01 pattern and reads the picture size out of an SPS. The pattern
 * search serves the key-unit test and the splitter, whose spans the length-prefixed copy uses. The
 * SPS side shares one bit position among its readers, so a field left out shifts all that follow.
 * Bits past the end read as 0.
 */
#include "mediacore/outputs/h264/h264_units.h"

namespace {
constexpr uint8_t kNalSlice = 1;  // non-IDR slice (2-4: its data partitions)
constexpr uint8_t kNalIdrSlice = 5;

// Offset of the next 00 00 01 at or after `from`, or size.
size_t find_pattern(const uint8_t* d, size_t size, size_t from) {
    for (size_t i = from; i + 3 <= size; ++i)
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) return i;
    return size;
}

uint32_t read_bit(const uint8_t* d, size_t size, size_t* bit) {
    const size_t byte = *bit / 8;
    uint32_t v = 0;
    if (byte < size) v = (d[byte] >> (7 - (*bit % 8))) & 1u;
    ++*bit;
    return v;
}

uint32_t read_bits(const uint8_t* d, size_t size, size_t* bit, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 1) | read_bit(d, size, bit);
    return v;
}

int32_t read_se(const uint8_t* d, size_t size, size_t* bit) {
    const uint32_t k = sps_read_ue(d, size, bit);
    // Codes 1, 2, 3, 4 stand for 1, -1, 2, -2.
    return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
}
}  // namespace

bool h264_is_key_unit(const uint8_t* d, size_t size) {
    if (!d) return false;
    // Walks the NAL headers only, up to the first slice.
    for (size_t p = find_pattern(d, size, 0); p + 3 < size; p = find_pattern(d, size, p + 3)) {
        const uint8_t type = d[p + 3] & 0x1F;
        if (type == kNalIdrSlice) return true;
        if (type >= kNalSlice && type < kNalIdrSlice) return false;
    }
    return false;
}

std::vector<NalSpan> h264_split_nal_units(const uint8_t* d, size_t size) {
    std::vector<NalSpan> out;
    if (!d) return out;
    size_t p = find_pattern(d, size, 0);
    while (p < size) {
        NalSpan nal;
        // A zero in front makes it a 4-byte start code: for 00 00 00 01 at offset 0, `p` is 1,
        // `start_code` 0 and `header` 4.
        nal.start_code = (p > 0 && d[p - 1] == 0) ? p - 1 : p;
        nal.header = p + 3;
        if (nal.header >= size) break;
        const size_t next = find_pattern(d, size, nal.header);
        if (next >= size) {
            nal.end = size;
        } else {
            // The zero ahead of the next pattern belongs to that start code, not to this unit: in
            // 00 00 01 65 AA 00 00 00 01 the next pattern is at 6 and the unit ends at 5. The
            // second test keeps `end` from falling before `header`.
            nal.end = (d[next - 1] == 0 && next - 1 >= nal.header) ? next - 1 : next;
        }
        out.push_back(nal);
        p = next;
    }
    return out;
}

size_t h264_append_avcc(const uint8_t* d, size_t size, std::vector<uint8_t>& out) {
    size_t added = 0;
    for (const NalSpan& nal : h264_split_nal_units(d, size)) {
        const size_t len = nal.end - nal.header;
        // Two start codes in a row give an empty unit, which gets no length prefix.
        if (len == 0) continue;
        out.push_back(static_cast<uint8_t>(len >> 24));
        out.push_back(static_cast<uint8_t>(len >> 16));
        out.push_back(static_cast<uint8_t>(len >> 8));
        out.push_back(static_cast<uint8_t>(len));
        out.insert(out.end(), d + nal.header, d + nal.end);
        added += len + 4;
    }
    return added;
}

uint32_t sps_read_ue(const uint8_t* d, size_t size, size_t* bit) {
    const size_t total = size * 8;
    if (*bit >= total) {
        ++*bit;
        return 0;
    }
    int zeros = 0;
    while (*bit < total && read_bit(d, size, bit) == 0)
        ++zeros;
    // The data ended within the leading zeros or right behind the 1 that closes them, so no suffix
    // is left to read.
    if (*bit >= total && zeros > 0) return 0;
    if (*bit > total) return 0;
    if (zeros > 16) zeros = 16;  // suffix gathered in 16 bits
    const uint32_t suffix = read_bits(d, size, bit, zeros);
    // For 00101 two zeros precede the 1 and the suffix is 01, which gives 3 + 1 = 4.
    return ((1u << zeros) - 1u) + suffix;
}

namespace {

// The size fields of SPS bytes as given (header byte first).
int sps_size_fields(const uint8_t* d, size_t n, uint32_t* width, uint32_t* height) {
    const uint8_t profile = d[1];
    // Starts behind four bytes: NAL header, profile, constraint flags and level.
    size_t bit = 32;
    sps_read_ue(d, n, &bit);  // seq_parameter_set_id
    if (profile == 100 || profile == 110 || profile == 122 || profile == 144) {
        // Chroma format 3 (4:4:4) carries one flag more; leaving it unread would put every later
        // field one bit off.
        if (sps_read_ue(d, n, &bit) == 3) read_bit(d, n, &bit);
        sps_read_ue(d, n, &bit);
        sps_read_ue(d, n, &bit);
        read_bit(d, n, &bit);
        if (read_bit(d, n, &bit)) read_bits(d, n, &bit, 8);
    }
    sps_read_ue(d, n, &bit);  // log2_max_frame_num_minus4
    const uint32_t poc_type = sps_read_ue(d, n, &bit);
    if (poc_type == 0) {
        sps_read_ue(d, n, &bit);
    } else if (poc_type == 1) {
        read_bit(d, n, &bit);
        read_se(d, n, &bit);
        read_se(d, n, &bit);
        const uint32_t cycle = sps_read_ue(d, n, &bit);
        // The bit bound ends the loop once the data runs out, however large `cycle` was read.
        for (uint32_t i = 0; i < cycle && bit < n * 8; ++i)
            read_se(d, n, &bit);
    }
    sps_read_ue(d, n, &bit);  // max_num_ref_frames
    read_bit(d, n, &bit);
    const uint32_t w = sps_read_ue(d, n, &bit);
    const uint32_t h = sps_read_ue(d, n, &bit);
    uint32_t f = 1;
    if (!read_bit(d, n, &bit)) {
        f = 2;
        read_bit(d, n, &bit);
    }
    read_bit(d, n, &bit);
    uint32_t left = 0, right = 0, top = 0, bottom = 0;
    if (read_bit(d, n, &bit)) {
        left = sps_read_ue(d, n, &bit);
        right = sps_read_ue(d, n, &bit);
        top = sps_read_ue(d, n, &bit);
        bottom = sps_read_ue(d, n, &bit);
    }
    // Sizes count macroblocks of 16 and crops count steps of 2: `w` 119, `h` 67, `f` 1 and
    // `bottom` 4 give 1920 by 1088 - 8 = 1080.
    if (width) *width = 16 * (w + 1) - 2 * (left + right);
    if (height) *height = 16 * f * (h + 1) - 2 * (top + bottom);
    return 1;
}

}  // namespace

int sps_parse_size(const uint8_t* sps, size_t len, uint32_t* width, uint32_t* height) {
    if (!sps || len < 4 || (sps[0] & 0x1F) != 7) return 0;
    // Work on a copy without emulation-prevention bytes (03 behind 00 00).
    std::vector<uint8_t> rbsp;
    rbsp.reserve(len);
    int zeros = 0;
    for (size_t i = 0; i < len; ++i) {
        // 00 00 03 01 becomes 00 00 01; a 03 left in would shift every later field by eight bits.
        // The zero count starts again behind it.
        if (zeros >= 2 && sps[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = sps[i] == 0 ? zeros + 1 : 0;
        rbsp.push_back(sps[i]);
    }
    return sps_size_fields(rbsp.data(), rbsp.size(), width, height);
}

int sps_parse_size_escaped(const uint8_t* sps, size_t len, uint32_t* width, uint32_t* height) {
    if (!sps || len < 4 || (sps[0] & 0x1F) != 7) return 0;
    return sps_size_fields(sps, len, width, height);
}
