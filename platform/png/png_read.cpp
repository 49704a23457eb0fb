/*
 * Checks the signature, then lets libpng pull the remaining bytes from memory through a callback,
 * and reads the header, whose size decides whether any row is decoded. Depending on the depth,
 * rows go through one reused buffer or are converted into the caller's picture. A Reader in
 * png_read's frame carries the input position, the error text and the row buffers. Any libpng
 * error jumps back to the setjmp in png_read, which frees libpng's structures and reports damage.
 */
#include "platform/png/png_read.h"

#include <png.h>

#include <cstring>

namespace {

// What libpng reads from, and where its error lands. Kept in memory (not in registers) across
// libpng's long jump, since libpng holds its address.
struct Reader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    char error[128] = {};
    // The row buffers live here and not in the functions that fill them, because the long jump
    // skips those functions' destructors.
    std::vector<uint8_t> row;
    std::vector<png_bytep> rows;
};

void read_bytes(png_structp png, png_bytep out, size_t length) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    // `at` never passes `size`, so the subtraction cannot wrap, whereas adding length to `at`
    // could. png_error does not return, so the copy runs only when all the bytes are there.
    if (length > r->size - r->at) png_error(png, "the data ends inside the picture");
    std::memcpy(out, r->data + r->at, length);
    r->at += length;
}

void on_error(png_structp png, png_const_charp message) {
    auto* r = static_cast<Reader*>(png_get_error_ptr(png));
    // At most 127 characters are copied, so the zeroed last byte still ends a longer message.
    std::strncpy(r->error, message ? message : "", sizeof r->error - 1);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Every row decoded into one buffer and dropped (each pass of an interlaced picture).
void rows_check(png_structp png, png_infop info, Reader& r, uint32_t height) {
    // Seven passes for an interlaced picture, one otherwise. It has to be asked for before the
    // update below, which fixes the row size.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    r.row.resize(png_get_rowbytes(png, info));
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < height; ++y)
            png_read_row(png, r.row.data(), nullptr);
}

// Every row kept as B, G, R, A; false when the transformed rows are not 4 bytes a pixel.
bool rows_keep(png_structp png, png_infop info, Reader& r, PngPicture& p) {
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Adds opaque alpha only where a picture has none; its own alpha is kept.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Checked before decoding, since libpng writes whole rows through the pointers below: a width
    // of 37 must give 148 bytes.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(p.width) * 4) return false;
    p.bgra.resize(static_cast<size_t>(p.width) * p.height * 4);
    r.rows.resize(p.height);
    for (uint32_t y = 0; y < p.height; ++y)
        r.rows[y] = &p.bgra[static_cast<size_t>(y) * p.width * 4];
    png_read_image(png, r.rows.data());
    return true;
}

}  // namespace

PngResult png_read(const void* data, size_t size, uint32_t max_width, uint32_t max_height,
                   PngRead depth, PngPicture* picture) {
    PngPicture& p = *picture;
    p = PngPicture{};
    if (!data || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0)
        return PngResult::NotPng;
    Reader r;
    r.data = static_cast<const uint8_t*>(data);
    r.size = size;
    r.at = 8;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, on_error, on_warning);
    if (!png) return PngResult::Damaged;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return PngResult::Damaged;
    }
    // A long jump lands here from any libpng error: what was read is dropped.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        p.bgra.clear();
        p.detail = r.error;
        return PngResult::Damaged;
    }
    png_set_read_fn(png, &r, read_bytes);
    // Pairs with the start at offset 8: libpng is told that the signature has already been
    // consumed.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    p.width = png_get_image_width(png, info);
    p.height = png_get_image_height(png, info);
    PngResult result = PngResult::Ok;
    if (p.width > max_width || p.height > max_height) {
        result = PngResult::TooLarge;
    } else if (depth == PngRead::Check) {
        rows_check(png, info, r, p.height);
        // Reads on through the end chunk, so a picture that has all its rows but is cut after them
        // still counts as damaged.
        png_read_end(png, nullptr);
    } else if (depth == PngRead::Pixels) {
        if (rows_keep(png, info, r, p)) {
            png_read_end(png, nullptr);
        } else {
            p.bgra.clear();
            p.detail = "a pixel format the reader does not convert";
            result = PngResult::Damaged;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

const char* png_result_text(PngResult result) {
    switch (result) {
        case PngResult::Ok:
            return "ok";
        case PngResult::NotPng:
            return "not a PNG picture";
        case PngResult::Damaged:
            return "damaged or cut short";
        case PngResult::TooLarge:
            return "larger than the limit";
    }
    return "damaged or cut short";
}
