/*
 * Cuts a byte stream into separate copies, one for each buffer a camera would fill. For H.264,
 * find_nals lists the start codes and split_h264_access_units walks that list once, closing a unit
 * when an opening NAL follows a slice. JPEG data is scanned directly for its markers. Both
 * splitters return nothing for null input.
 */
#include "platform/v4l2/camera_media_units.h"

namespace {

struct Nal {
    size_t start;  // of the start code
    size_t payload;
};

std::vector<Nal> find_nals(const uint8_t* d, size_t n) {
    std::vector<Nal> nals;
    for (size_t i = 0; i + 3 <= n; ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            // A zero just before 00 00 01 makes a four-byte start code, so it goes with this NAL
            // and not with the end of the one before.
            const size_t start = (i > 0 && d[i - 1] == 0) ? i - 1 : i;
            nals.push_back({start, i + 3});
            i += 2;
        }
    }
    return nals;
}

// first_mb_in_slice is 0 when the first bit of the Exp-Golomb code is 1.
bool first_slice_of_picture(const uint8_t* d, size_t n, size_t payload) {
    return payload + 1 < n && (d[payload + 1] & 0x80) != 0;
}

}  // namespace

std::vector<MediaUnit> split_h264_access_units(const uint8_t* d, size_t n) {
    std::vector<MediaUnit> units;
    if (!d) return units;
    const std::vector<Nal> nals = find_nals(d, n);
    size_t unit_start = nals.empty() ? n : nals[0].start;
    bool seen_slice = false;
    for (size_t k = 0; k < nals.size(); ++k) {
        const size_t p = nals[k].payload;
        if (p >= n) break;
        const int type = d[p] & 0x1F;
        const bool slice = type == 1 || type == 5;
        const bool opens =
            type == 9 || type == 7 || type == 8 || (slice && first_slice_of_picture(d, n, p));
        // Waiting for a slice keeps a delimiter, SPS, PPS and the slice after them in one unit.
        if (seen_slice && opens) {
            units.emplace_back(d + unit_start, d + nals[k].start);
            unit_start = nals[k].start;
            seen_slice = false;
        }
        if (slice) seen_slice = true;
    }
    // NALs left over without a slice hold no picture and are dropped.
    if (unit_start < n && seen_slice) units.emplace_back(d + unit_start, d + n);
    return units;
}

std::vector<MediaUnit> split_jpeg_pictures(const uint8_t* d, size_t n) {
    std::vector<MediaUnit> pictures;
    if (!d) return pictures;
    size_t i = 0;
    while (i + 1 < n) {
        if (d[i] == 0xFF && d[i + 1] == 0xD8) {
            size_t j = i + 2;
            while (j + 1 < n && !(d[j] == 0xFF && d[j + 1] == 0xD9))
                ++j;
            if (j + 1 >= n) break;
            pictures.emplace_back(d + i, d + j + 2);
            i = j + 2;
        } else {
            ++i;
        }
    }
    return pictures;
}
