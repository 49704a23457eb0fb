/*
 * Repackages an encoder's Annex B packet as a byte vector plus a list of sections whose starts
 * index that vector, then copies both into a circular stream buffer and its metadata.
 * build_access_unit splits the packet, classifies each NAL unit and appends the ones it keeps
 * behind a delimiter of its own. An SEI unit from build_sei_nal can then be inserted, which shifts
 * the later sections. This has to happen before write_access_unit, because only that last step
 * turns starts into buffer offsets. The parameter set cache is the one thing carried from packet
 * to packet.
 */
#include "platform/vcu/access_unit.h"

#include <algorithm>
#include <cstring>

namespace vcu {
namespace {

enum class NalKind { kDelimiter, kParamSet, kSei, kFiller, kIdrSlice, kOther };

// The type sits in different bits of the first byte: HEVC 0x46 gives (0x46 >> 1) & 0x3F = 35, a
// delimiter, and AVC 0x67 gives 0x67 & 0x1F = 7, a parameter set. An empty unit has no first byte
// to read and counts as kOther.
NalKind classify(bool hevc, const NalView& n) {
    if (n.size == 0) return NalKind::kOther;
    if (hevc) {
        const int t = (n.data[0] >> 1) & 0x3F;
        if (t == 35) return NalKind::kDelimiter;
        if (t >= 32 && t <= 34) return NalKind::kParamSet;
        if (t == 39 || t == 40) return NalKind::kSei;
        if (t == 38) return NalKind::kFiller;
        if (t == 19 || t == 20) return NalKind::kIdrSlice;
        return NalKind::kOther;
    }
    const int t = n.data[0] & 0x1F;
    if (t == 9) return NalKind::kDelimiter;
    if (t == 7 || t == 8) return NalKind::kParamSet;
    if (t == 6) return NalKind::kSei;
    if (t == 12) return NalKind::kFiller;
    if (t == 5) return NalKind::kIdrSlice;
    return NalKind::kOther;
}

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

void add_section(AccessUnit& au, bool hevc, const uint8_t* nal, size_t size, uint32_t flags) {
    const uint32_t start = static_cast<uint32_t>(au.bytes.size());
    au.bytes.insert(au.bytes.end(), kStartCode, kStartCode + 4);
    au.bytes.insert(au.bytes.end(), nal, nal + size);
    uint32_t length = static_cast<uint32_t>(size + 4);
    const uint32_t delimiter = hevc ? kHevcDelimiterSize : kAvcDelimiterSize;
    // The first section is exempt because it is the delimiter itself. Later, a 2-byte AVC unit
    // would come to 2 + 4 = 6 bytes and is stretched to 7.
    if (length == delimiter && !au.sections.empty()) {
        au.bytes.push_back(0);  // trailing_zero_8bits keeps the delimiter length unique
        ++length;
    }
    au.sections.push_back({start, length, flags});
}

}  // namespace

// The views point into `data`, which must outlive them. Bytes before the first start code are
// skipped, and two adjacent start codes yield an empty view. In 00 00 01 65 AA 00 00 00 01 41 the
// second code is found at index 6, the zero at index 5 is trimmed, and the units are 65 AA and 41.
std::vector<NalView> split_annexb(const uint8_t* data, size_t size) {
    std::vector<NalView> out;
    size_t i = 0;
    size_t begin = SIZE_MAX;
    // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
    while (i + 2 < size) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (begin != SIZE_MAX) {
                size_t end = i;
                while (end > begin && data[end - 1] == 0)
                    --end;  // zeros before a start code belong to it
                out.push_back({data + begin, end - begin});
            }
            i += 3;
            begin = i;
        } else {
            ++i;
        }
    }
    if (begin != SIZE_MAX && begin < size) {
        size_t end = size;
        while (end > begin && data[end - 1] == 0)
            --end;
        out.push_back({data + begin, end - begin});
    }
    return out;
}

AccessUnit build_access_unit(bool hevc, const uint8_t* packet, size_t size, int slice_type,
                             ParamSetCache& cache) {
    AccessUnit au;
    const std::vector<NalView> nals = split_annexb(packet, size);
    // Delimiter: picture type 0 (I), 1 (I, P), 2 (I, P, B).
    const uint8_t pic_type = slice_type == 2 ? 0 : slice_type == 1 ? 1 : 2;
    // The picture type fills the top three bits and 0x10 is the stop bit behind it: slice type 2
    // gives 0x10, 1 gives 0x30 and other values give 0x50.
    const uint8_t last = static_cast<uint8_t>(pic_type << 5 | 0x10);
    if (hevc) {
        const uint8_t aud[3] = {0x46, 0x01, last};
        add_section(au, hevc, aud, 3, AL_SECTION_NO_FLAG);
    } else {
        const uint8_t aud[2] = {0x09, last};
        add_section(au, hevc, aud, 2, AL_SECTION_NO_FLAG);
    }

    bool has_params = false;
    std::vector<std::vector<uint8_t>> params;
    // A first pass is needed because an IDR slice or a parameter set may come late in the packet,
    // yet both decide what is written ahead of the first unit. The sets are copied since the cache
    // outlives the packet.
    for (const NalView& n : nals) {
        const NalKind k = classify(hevc, n);
        if (k == NalKind::kParamSet) {
            has_params = true;
            params.emplace_back(n.data, n.data + n.size);
        }
        if (k == NalKind::kIdrSlice) au.idr = true;
    }
    if (has_params) cache.sets = params;

    bool params_written = false;
    for (const NalView& n : nals) {
        const NalKind k = classify(hevc, n);
        if (k == NalKind::kDelimiter || n.size == 0) continue;
        // True at the first unit that is kept, whatever its kind, so a leading SEI also ends up
        // behind the repeated sets. The flag stops further slices of the same picture from
        // repeating them.
        if (!has_params && au.idr && !params_written && k != NalKind::kParamSet) {
            // An IDR picture must carry its parameter sets; repeat the newest ones.
            for (const auto& p : cache.sets)
                add_section(au, hevc, p.data(), p.size(), AL_SECTION_CONFIG_FLAG);
            params_written = true;
        }
        const uint32_t flags = k == NalKind::kParamSet ? AL_SECTION_CONFIG_FLAG
                               : k == NalKind::kSei    ? AL_SECTION_SEI_PREFIX_FLAG
                               : k == NalKind::kFiller ? AL_SECTION_APP_FILLER_FLAG
                                                       : AL_SECTION_NO_FLAG;
        add_section(au, hevc, n.data, n.size, flags);
    }
    // back() is valid even for an empty packet, as the delimiter has already been added.
    au.sections.back().flags |= AL_SECTION_END_FRAME_FLAG;
    return au;
}

bool write_access_unit(const AccessUnit& unit, uint8_t* buffer, size_t buffer_size, uint32_t offset,
                       AL_TStreamMetaData* meta) {
    AL_StreamMetaData_ClearAllSections(meta);
    if (unit.bytes.size() > buffer_size || unit.sections.size() > meta->uMaxNumSection)
        return false;
    // The size check above also keeps a buffer_size of 0 away from this division, since a built
    // unit holds at least its delimiter.
    offset = static_cast<uint32_t>(offset % buffer_size);
    // Copy in at most two runs: up to the end, then from the start.
    const size_t first = std::min(unit.bytes.size(), buffer_size - offset);
    std::memcpy(buffer + offset, unit.bytes.data(), first);
    std::memcpy(buffer, unit.bytes.data() + first, unit.bytes.size() - first);
    for (const PlannedSection& s : unit.sections)
        AL_StreamMetaData_AddSection(meta, static_cast<uint32_t>((offset + s.start) % buffer_size),
                                     s.length, s.flags);
    return true;
}

// The new section lands behind SEI sections already there, so repeated calls keep their order.
// Stopping at a section flagged end-of-frame puts the SEI before it and leaves the flag at the
// end. `nal` skips add_section's length rule; units from build_sei_nal have at least 8 bytes (AVC)
// or 9 (HEVC), so they cannot be mistaken for a delimiter.
void insert_prefix_sei(AccessUnit& unit, const std::vector<uint8_t>& nal) {
    size_t index = 1;  // behind the delimiter
    while (index < unit.sections.size() &&
           (unit.sections[index].flags & (AL_SECTION_CONFIG_FLAG | AL_SECTION_SEI_PREFIX_FLAG)) &&
           !(unit.sections[index].flags & AL_SECTION_END_FRAME_FLAG))
        ++index;
    const uint32_t at = index < unit.sections.size() ? unit.sections[index].start
                                                     : static_cast<uint32_t>(unit.bytes.size());
    unit.bytes.insert(unit.bytes.begin() + at, nal.begin(), nal.end());
    // Runs before the new entry is inserted, so `index` still names the first section that moved.
    for (size_t i = index; i < unit.sections.size(); ++i)
        unit.sections[i].start += static_cast<uint32_t>(nal.size());
    unit.sections.insert(unit.sections.begin() + static_cast<std::ptrdiff_t>(index),
                         {at, static_cast<uint32_t>(nal.size()), AL_SECTION_SEI_PREFIX_FLAG});
}

std::vector<uint8_t> build_sei_nal(bool hevc, bool prefix, int payload_type, const uint8_t* payload,
                                   int size, int temporal_id) {
    std::vector<uint8_t> rbsp;
    // Type and size are each coded as bytes of 255 followed by one smaller byte: 300 becomes 255,
    // 45, and exactly 255 becomes 255, 0. The final byte below 255 ends the number, so it is
    // written even when it is zero.
    for (int t = payload_type;; t -= 255) {
        rbsp.push_back(static_cast<uint8_t>(std::min(t, 255)));
        if (t < 255) break;
    }
    for (int s = size;; s -= 255) {
        rbsp.push_back(static_cast<uint8_t>(std::min(s, 255)));
        if (s < 255) break;
    }
    rbsp.insert(rbsp.end(), payload, payload + size);
    rbsp.push_back(0x80);  // rbsp trailing bits

    std::vector<uint8_t> nal = {0, 0, 0, 1};
    if (hevc) {
        nal.push_back(static_cast<uint8_t>((prefix ? 39 : 40) << 1));
        // The header stores the temporal id plus one in its low three bits; an id above 6 would
        // spill into the layer id.
        nal.push_back(static_cast<uint8_t>(temporal_id + 1));
    } else {
        nal.push_back(0x06);
    }
    int zeros = 0;
    for (uint8_t b : rbsp) {
        // Two zeros followed by a byte of 0 to 3 could read as a start code, so 00 00 01 becomes
        // 00 00 03 01. The count restarts after the inserted byte: four zeros become 00 00 03 00
        // 00.
        if (zeros >= 2 && b <= 3) {
            nal.push_back(3);  // emulation prevention
            zeros = 0;
        }
        nal.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return nal;
}

}  // namespace vcu
