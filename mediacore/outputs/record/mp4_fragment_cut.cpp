#include "mediacore/outputs/record/mp4_fragment_cut.h"

#include <cstring>
#include <string>

namespace {

constexpr size_t kHeader = 8;
constexpr size_t kLargeHeader = 16;

uint32_t be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

uint64_t be64(const uint8_t* p) {
    return uint64_t{be32(p)} << 32 | be32(p + 4);
}

struct Box {
    char type[5] = {};
    uint64_t end = 0;  // offset just after the box
};

// The box at `at`; false when its header or its body does not lie whole within the file.
bool box_at(uint64_t at, uint64_t file_size, const Mp4ReadAt& read_at, Box* box) {
    uint8_t h[kLargeHeader];
    if (file_size - at < kHeader || !read_at(at, h, kHeader)) return false;
    uint64_t size = be32(h);
    size_t header = kHeader;
    if (size == 1) {
        if (file_size - at < kLargeHeader || !read_at(at, h, kLargeHeader)) return false;
        size = be64(h + 8);
        header = kLargeHeader;
    }
    // A size of 0 runs to the end of the file: the box was never finished.
    if (size < header || size > file_size - at) return false;
    std::memcpy(box->type, h + 4, 4);
    box->end = at + size;
    return true;
}

}  // namespace

uint64_t mp4_whole_fragments_end(uint64_t file_size, const Mp4ReadAt& read_at) {
    uint64_t at = 0;
    uint64_t kept = 0;
    bool ftyp = false, moov = false;
    bool in_fragment = false;  // a whole "moof" waits for its "mdat"
    Box box;
    while (at < file_size && box_at(at, file_size, read_at, &box)) {
        const std::string type(box.type, 4);
        if (!ftyp) {
            if (type != "ftyp") return 0;
            ftyp = true;
        } else if (!moov) {
            if (type == "moov") {
                moov = true;
                kept = box.end;
            }
        } else if (type == "moof") {
            in_fragment = true;
        } else if (type == "mdat" && in_fragment) {
            in_fragment = false;
            kept = box.end;
        } else if (!in_fragment) {
            kept = box.end;  // boxes between fragments (an index at the end) stay
        }
        at = box.end;
    }
    if (!moov) return 0;
    return at == file_size && !in_fragment ? file_size : kept;
}

bool mp4_cut_to_whole_fragments(const char* path, uint64_t* kept) {
    // A file without a whole index is no recording of ours: it is not removed here.
    uint64_t keep = 0;
    const FileCutBack result = cut_back_to_whole_units(
        path, "fragment",
        [](uint64_t size, const FileReadAt& read_at) {
            const uint64_t end = mp4_whole_fragments_end(size, read_at);
            return end > 0 ? end : size;
        },
        &keep);
    if (result != FileCutBack::CutBack) return false;
    if (kept) *kept = keep;
    return true;
}
