/*
 * Splits an Annex B unit at its start codes, picks out the SEI NAL units by type, strips their
 * emulation prevention bytes and passes each message to the callback. A broken message ends its
 * own NAL unit only; the search goes on with the next one.
 */
#include "platform/vcu/nal_sei.h"

std::vector<size_t> nal_unit_starts(const uint8_t* data, size_t size) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 2 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            // For 00 00 00 01 65 the match is at offset 1 and the stored offset is 4, the byte 65.
            // An offset can equal size when the data ends in a start code.
            starts.push_back(i + 3);
            i += 2;
        }
    }
    return starts;
}

namespace {

// The RBSP of one NAL unit's payload: emulation prevention bytes (00 00 03) removed.
std::vector<uint8_t> unescape(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    out.reserve(size);
    int zeros = 0;
    for (size_t i = 0; i < size; ++i) {
        if (zeros >= 2 && data[i] == 3) {
            // Counting starts again after a removed byte, so 00 00 03 00 00 03 loses both of its
            // 03 bytes.
            zeros = 0;
            continue;
        }
        zeros = data[i] == 0 ? zeros + 1 : 0;
        out.push_back(data[i]);
    }
    return out;
}

void parse_messages(const std::vector<uint8_t>& rbsp, bool prefix,
                    const std::function<void(const SeiMessage&)>& visit) {
    size_t pos = 0;
    // A final 0x80 holds the stop bit and padding, not a message.
    while (pos < rbsp.size() && !(rbsp[pos] == 0x80 && pos + 1 == rbsp.size())) {
        int type = 0;
        // Each FF byte adds 255 and the first other byte ends the number: FF FF 05 is 510 + 5 =
        // 515. The length below is coded alike.
        while (pos < rbsp.size() && rbsp[pos] == 0xFF)
            type += rbsp[pos++];
        if (pos >= rbsp.size()) return;
        type += rbsp[pos++];
        size_t length = 0;
        while (pos < rbsp.size() && rbsp[pos] == 0xFF)
            length += rbsp[pos++];
        if (pos >= rbsp.size()) return;
        length += rbsp[pos++];
        // Compares with the bytes left, so a length running past the end is never read.
        if (length > rbsp.size() - pos) return;
        visit(SeiMessage{prefix, type, rbsp.data() + pos, length});
        pos += length;
    }
}

}  // namespace

void for_each_sei(const uint8_t* data, size_t size, bool hevc,
                  const std::function<void(const SeiMessage&)>& visit) {
    const std::vector<size_t> starts = nal_unit_starts(data, size);
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t begin = starts[k];
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : size;
        while (end > begin && data[end - 1] == 0)
            --end;  // zero of a 4-byte start code
        const size_t header = hevc ? 2 : 1;
        if (end < begin + header) continue;
        // An HEVC first byte of 4E gives 4E >> 1 = 39, a prefix SEI; an H.264 byte of 06 gives 6.
        const int type = hevc ? (data[begin] >> 1) & 0x3F : data[begin] & 0x1F;
        const bool sei = hevc ? (type == 39 || type == 40) : type == 6;
        if (!sei) continue;
        // The unescaped bytes are a temporary that lives until parse_messages returns, so payload
        // pointers must not be kept.
        parse_messages(unescape(data + begin + header, end - begin - header), !hevc || type == 39,
                       visit);
    }
}
