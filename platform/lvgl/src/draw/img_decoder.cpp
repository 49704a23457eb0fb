// Image sources: descriptors are used in place; "C:" file sources are PNG files decoded by the
// one PNG reader (platform/png) into 32-bit pixels and kept until invalidated.
#include "draw/img_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/png/png_read.h"

namespace {

// The descriptor and the buffer it points into share one lifetime: dsc.data is pixels.data(), so
// resizing pixels later would leave dsc pointing at freed memory. After a header-only decode
// pixels is empty and dsc.data is null.
struct Decoded {
    lv_img_dsc_t dsc{};
    std::vector<uint8_t> pixels;
};

// The key is the path after the drive prefix, so "C:/a.png" and "c:/a.png" share one entry.
std::map<std::string, std::unique_ptr<Decoded>>& cache() {
    static std::map<std::string, std::unique_ptr<Decoded>> c;
    return c;
}

// "C:/path" names the file /path of the stdio drive C.
bool file_path_of(const char* src, std::string* path) {
    // The length test comes first so that src[1] exists, and it also rejects a bare "C:". For
    // "C:/a.png" the path becomes "/a.png".
    if (strlen(src) < 3 || src[1] != ':' || (src[0] != 'C' && src[0] != 'c')) return false;
    *path = src + 2;
    return !path->empty();
}

// The largest picture file the decoder reads; a 4K picture as PNG stays below it.
constexpr off_t kPictureFileMax = 64 << 20;
// What a descriptor's header can hold (11 bits a side).
constexpr uint32_t kHeaderSideMax = 2047;

// The file's bytes when it is a regular file itself of at most kPictureFileMax: never through a
// link, and a FIFO is not waited on.
bool file_bytes(const std::string& path, std::string* bytes) {
    // O_NOFOLLOW fails the open when the last path component is a symbolic link. O_NONBLOCK lets
    // the open of a FIFO return at once, so that the type check below can reject it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    // The check runs on the open descriptor rather than on the path, so the file checked is the
    // file read. The size limit must hold before the resize, as it bounds the allocation.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kPictureFileMax;
    if (ok) {
        bytes->resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        // read may return fewer bytes than asked, hence the loop. A return of 0 before the
        // expected size means the file shrank, and the whole read fails.
        while (ok && got < bytes->size()) {
            const ssize_t n = read(fd, &(*bytes)[got], bytes->size() - got);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) got += static_cast<size_t>(n);
        }
    }
    close(fd);
    return ok;
}

std::unique_ptr<Decoded> decode_png(const std::string& path, bool header_only) {
    std::string bytes;
    if (!file_bytes(path, &bytes)) return nullptr;
    PngPicture picture;
    // The side limit is what the header can hold, because w and h are assigned below without a
    // range check of their own.
    if (png_read(bytes.data(), bytes.size(), kHeaderSideMax, kHeaderSideMax,
                 header_only ? PngRead::Header : PngRead::Pixels, &picture) != PngResult::Ok ||
        picture.width == 0 || picture.height == 0)
        return nullptr;
    auto out = std::make_unique<Decoded>();
    out->dsc.header.cf = LV_IMG_CF_TRUE_COLOR_ALPHA;
    out->dsc.header.w = picture.width;
    out->dsc.header.h = picture.height;
    if (!header_only) {
        // The buffer moves into its final owner first and data is taken from there, so the pointer
        // stays valid for the life of out.
        out->pixels = std::move(picture.bgra);
        out->dsc.data = out->pixels.data();
        out->dsc.data_size = (uint32_t)out->pixels.size();
    }
    return out;
}

}  // namespace

// Only the first byte decides: "C:/a.png" starts with 0x43 and is a file, while bytes from 0x80 up
// mean a symbol. A descriptor is recognised only if its first byte is below 0x20.
lv_img_src_t lv_img_src_get_type(const void* src) {
    if (!src) return LV_IMG_SRC_UNKNOWN;
    auto first = *static_cast<const uint8_t*>(src);
    if (first >= 0x20 && first <= 0x7F) return LV_IMG_SRC_FILE;
    if (first >= 0x80) return LV_IMG_SRC_SYMBOL;
    return LV_IMG_SRC_VARIABLE;
}

lv_res_t lv_img_decoder_get_info(const void* src, lv_img_header_t* header) {
    switch (lv_img_src_get_type(src)) {
        case LV_IMG_SRC_VARIABLE: {
            const auto* d = static_cast<const lv_img_dsc_t*>(src);
            if (d->header.cf == LV_IMG_CF_UNKNOWN) return LV_RES_INV;
            *header = d->header;
            return LV_RES_OK;
        }
        case LV_IMG_SRC_FILE: {
            std::string path;
            if (!file_path_of(static_cast<const char*>(src), &path)) return LV_RES_INV;
            auto it = cache().find(path);
            if (it != cache().end()) {
                *header = it->second->dsc.header;
                return LV_RES_OK;
            }
            // Only the header is decoded and the result is not cached, so asking for a size never
            // keeps pixels in memory. Until img_open has cached the picture, each query reads the
            // file again.
            auto d = decode_png(path, true);
            if (!d) return LV_RES_INV;
            *header = d->dsc.header;
            return LV_RES_OK;
        }
        default:
            return LV_RES_INV;
    }
}

// Erasing an entry frees its pixels, so pointers that img_open returned for that file must not be
// used afterwards. A null src drops all entries; descriptor sources have none.
void lv_img_cache_invalidate_src(const void* src) {
    if (!src) {
        cache().clear();
        return;
    }
    std::string path;
    if (lv_img_src_get_type(src) == LV_IMG_SRC_FILE &&
        file_path_of(static_cast<const char*>(src), &path))
        cache().erase(path);
}

// For a descriptor the result is src itself. For a file it belongs to the cache and stays put when
// other pictures are added, since each entry is its own heap object.
const lv_img_dsc_t* lvgl_draw::img_open(const void* src) {
    switch (lv_img_src_get_type(src)) {
        case LV_IMG_SRC_VARIABLE: {
            const auto* d = static_cast<const lv_img_dsc_t*>(src);
            if (d->header.cf != LV_IMG_CF_TRUE_COLOR_ALPHA && d->header.cf != LV_IMG_CF_TRUE_COLOR)
                return nullptr;
            // Both accepted formats are taken as 4 bytes a pixel, so a 10x10 picture needs at
            // least 400 bytes.
            if (!d->data || d->data_size < (uint32_t)d->header.w * d->header.h * 4) return nullptr;
            return d;
        }
        case LV_IMG_SRC_FILE: {
            std::string path;
            if (!file_path_of(static_cast<const char*>(src), &path)) return nullptr;
            auto it = cache().find(path);
            if (it == cache().end()) {
                auto d = decode_png(path, false);
                if (!d) return nullptr;
                // Only successful decodes are stored; after a failure the next call tries the file
                // again.
                it = cache().emplace(path, std::move(d)).first;
            }
            return &it->second->dsc;
        }
        default:
            return nullptr;
    }
}

void lvgl_draw::img_cache_reset() {
    cache().clear();
}
