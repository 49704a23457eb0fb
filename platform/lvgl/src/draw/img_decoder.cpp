// Image sources: descriptors are used in place; "C:" file sources are PNG files decoded with
// libpng into 32-bit pixels and kept until invalidated.
#include "draw/img_decoder.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Decoded {
    lv_img_dsc_t dsc{};
    std::vector<uint8_t> pixels;
};

std::map<std::string, std::unique_ptr<Decoded>>& cache() {
    static std::map<std::string, std::unique_ptr<Decoded>> c;
    return c;
}

// "C:/path" names the file /path of the stdio drive C.
bool file_path_of(const char* src, std::string* path) {
    if (strlen(src) < 3 || src[1] != ':' || (src[0] != 'C' && src[0] != 'c')) return false;
    *path = src + 2;
    return !path->empty();
}

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};

std::unique_ptr<Decoded> decode_png(const std::string& path, bool header_only) {
    std::unique_ptr<FILE, FileCloser> f(fopen(path.c_str(), "rb"));
    if (!f) return nullptr;
    uint8_t sig[8];
    if (fread(sig, 1, 8, f.get()) != 8 || png_sig_cmp(sig, 0, 8) != 0) return nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    auto out = std::make_unique<Decoded>();
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    png_init_io(png, f.get());
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (w == 0 || h == 0 || w > 2047 || h > 2047) {  // what a descriptor header can hold
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    out->dsc.header.cf = LV_IMG_CF_TRUE_COLOR_ALPHA;
    out->dsc.header.w = w;
    out->dsc.header.h = h;
    if (!header_only) {
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_set_bgr(png);  // B, G, R, A as the display's pixels
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        if (png_get_rowbytes(png, info) != (size_t)w * 4) {
            png_destroy_read_struct(&png, &info, nullptr);
            return nullptr;
        }
        out->pixels.resize((size_t)w * h * 4);
        std::vector<png_bytep> rows(h);
        for (png_uint_32 y = 0; y < h; ++y)
            rows[y] = &out->pixels[(size_t)y * w * 4];
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        out->dsc.data = out->pixels.data();
        out->dsc.data_size = (uint32_t)out->pixels.size();
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

}  // namespace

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
            auto d = decode_png(path, true);
            if (!d) return LV_RES_INV;
            *header = d->dsc.header;
            return LV_RES_OK;
        }
        default:
            return LV_RES_INV;
    }
}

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

const lv_img_dsc_t* lvgl_draw::img_open(const void* src) {
    switch (lv_img_src_get_type(src)) {
        case LV_IMG_SRC_VARIABLE: {
            const auto* d = static_cast<const lv_img_dsc_t*>(src);
            if (d->header.cf != LV_IMG_CF_TRUE_COLOR_ALPHA && d->header.cf != LV_IMG_CF_TRUE_COLOR)
                return nullptr;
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
