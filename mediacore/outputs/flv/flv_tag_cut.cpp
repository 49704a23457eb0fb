/*
 * Walks an FLV file tag by tag through `read_at` and moves `at` forward only past a tag whose
 * length fits `file_size` and whose trailing size agrees, so the answer stays on a tag boundary.
 */
#include "mediacore/outputs/flv/flv_tag_cut.h"

#include <cstddef>

namespace {
constexpr uint64_t kFileHeader = 13;  // the header of 9 bytes and the first previous-tag size
constexpr size_t kTagHeader = 11;
constexpr size_t kTagTrailer = 4;  // the previous-tag size behind every tag
constexpr uint8_t kTagAudio = 8, kTagVideo = 9, kTagScript = 18;

uint32_t be24(const uint8_t* p) {
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}
uint32_t be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | be24(p + 1);
}
}  // namespace

uint64_t flv_whole_tags_end(uint64_t file_size, const FileReadAt& read_at,
                            uint32_t* largest_video_time) {
    if (largest_video_time) *largest_video_time = 0;
    uint8_t h[kTagHeader];
    if (file_size < kFileHeader || !read_at(0, h, 9)) return 0;
    if (h[0] != 'F' || h[1] != 'L' || h[2] != 'V' || be32(h + 5) != 9) return 0;
    uint64_t at = kFileHeader;
    uint32_t largest = 0;
    while (file_size - at >= kTagHeader + kTagTrailer && read_at(at, h, kTagHeader)) {
        const uint8_t type = h[0] & 0x1F;
        if (type != kTagAudio && type != kTagVideo && type != kTagScript) break;
        const uint64_t body = be24(h + 1);
        // The loop condition leaves at least 15 bytes, so the subtraction cannot wrap: with
        // exactly 15 left, an empty body passes and a body of one byte breaks.
        if (file_size - at - kTagHeader - kTagTrailer < body) break;  // cut inside the tag
        uint8_t trailer[kTagTrailer];
        if (!read_at(at + kTagHeader + body, trailer, kTagTrailer) ||
            be32(trailer) != body + kTagHeader)
            break;
        // The fourth time byte is the highest one: 00 00 01 02 gives 0x02000001.
        const uint32_t time = be24(h + 4) | uint32_t{h[7]} << 24;
        if (type == kTagVideo && time > largest) largest = time;
        at += kTagHeader + body + kTagTrailer;
    }
    if (largest_video_time) *largest_video_time = largest;
    return at;
}
