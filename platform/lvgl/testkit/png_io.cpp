/*
 * Converts between PNG files and 32-bit ARGB pixels through libpng, and produces sample pictures
 * in other PNG layouts. Both writers go through write_rows, which owns the file and the libpng
 * state and asks a callback for the bytes of each row, so a picture need not exist in memory as a
 * whole. The reader has libpng turn the file's format into four bytes per pixel before it packs
 * them. libpng reports errors by jumping back to the setjmp point, where its structures are freed
 * and false is returned.
 */
#include "platform/lvgl/testkit/png_io.h"

#include <png.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace lvgl_testkit {

namespace {
// Closes the file on the early returns; unique_ptr does not call it for a null pointer, so a
// failed fopen is fine.
struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
}  // namespace

namespace {

// What a picture's rows are: libpng's colour type, bit depth and interlace.
struct RowLayout {
    int type;
    int depth;
    int interlace;
};

// Writes a PNG of width x height whose rows `fill` gives (once per pass of an interlaced one),
// with a 256-entry palette for a palette layout.
bool write_rows(const std::string& path, int width, int height, const RowLayout& layout,
                const std::function<void(int y, uint8_t* row)>& fill) {
    if (width <= 0 || height <= 0) return false;
    std::unique_ptr<FILE, FileCloser> f(fopen(path.c_str(), "wb"));
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Eight bytes per pixel is enough for the widest PNG pixel, four channels of 16 bits; the
    // layouts used here need at most six. It is created before setjmp, so it still exists when an
    // error jumps back.
    std::vector<uint8_t> row((size_t)width * 8);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, layout.depth, layout.type,
                 layout.interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    // A ramp with a different slope in each channel: entry 10 is red 10, green 245, blue 5.
    for (int i = 0; i < 256; ++i)
        palette[i] = png_color{(png_byte)i, (png_byte)(255 - i), (png_byte)(i / 2)};
    if (layout.type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    // One pass for a plain picture, seven for Adam7. libpng wants the full set of rows in each
    // pass and picks the pixels it needs, so `fill` must give the same bytes each time it is
    // called for a given y.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
            fill(y, row.data());
            png_write_row(png, row.data());
        }
    png_write_end(png, nullptr);
    // The libpng state goes first, then release() takes the file from the unique_ptr, so that it
    // is closed once and the result of closing can be checked.
    png_destroy_write_struct(&png, &info);
    // A full disk shows only when the buffered rest is written.
    return std::fclose(f.release()) == 0;
}

}  // namespace

bool write_png(const std::string& path, const uint32_t* argb, int width, int height, int stride) {
    return write_rows(path, width, height, {PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_NONE},
                      [&](int y, uint8_t* row) {
                          const uint32_t* src = argb + (size_t)y * stride;
                          for (int x = 0; x < width; ++x) {
                              // PNG stores bytes in the order R, G, B, A, whatever the machine's
                              // byte order: 0x80FF2010 becomes FF, 20, 10, 80.
                              uint32_t p = src[x];
                              row[x * 4 + 0] = (p >> 16) & 0xFF;
                              row[x * 4 + 1] = (p >> 8) & 0xFF;
                              row[x * 4 + 2] = p & 0xFF;
                              row[x * 4 + 3] = (p >> 24) & 0xFF;
                          }
                      });
}

// *width and *height are set only on success. *argb is resized before the rows are decoded, so
// after a failure its contents mean nothing.
bool read_png(const std::string& path, std::vector<uint32_t>* argb, int* width, int* height) {
    std::unique_ptr<FILE, FileCloser> f(fopen(path.c_str(), "rb"));
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f.get());
    png_read_info(png, info);
    // These transforms bring the file's formats to 8-bit RGBA: palettes and low-depth greys are
    // expanded, 16-bit channels cut to 8, grey spread to three channels, and opaque alpha added
    // where the file has none. The packing loop relies on four bytes per pixel.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Has to follow the transforms and precede png_get_rowbytes, which then reports the size of a
    // converted row and not of the stored one.
    png_read_update_info(png, info);
    int w = (int)png_get_image_width(png, info);
    int h = (int)png_get_image_height(png, info);
    std::vector<uint8_t> row(png_get_rowbytes(png, info));
    argb->assign((size_t)w * h, 0);
    for (int y = 0; y < h; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &row[(size_t)x * 4];
            (*argb)[(size_t)y * w + x] =
                ((uint32_t)p[3] << 24) | ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    *width = w;
    *height = h;
    return true;
}

bool write_png_layout(const std::string& path, int width, int height, PngLayout layout) {
    RowLayout rows{PNG_COLOR_TYPE_GRAY, 1, PNG_INTERLACE_NONE};
    // Eight 1-bit pixels share a byte, rounded up: a width of 10 takes 2 bytes.
    size_t bytes = ((size_t)width + 7) / 8;
    if (layout == PngLayout::Palette8) {
        rows = {PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE};
        bytes = (size_t)width;
    } else if (layout == PngLayout::Rgb16) {
        rows = {PNG_COLOR_TYPE_RGB, 16, PNG_INTERLACE_NONE};
        bytes = (size_t)width * 6;
    } else if (layout == PngLayout::InterlacedRgba) {
        rows = {PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_ADAM7};
        bytes = (size_t)width * 4;
    }
    return write_rows(path, width, height, rows, [&](int y, uint8_t* row) {
        // The value wraps at 256, so byte 254 of row 3 is 1; each row is the one above shifted by
        // one step.
        for (size_t i = 0; i < bytes; ++i)
            row[i] = static_cast<uint8_t>(i + y);
    });
}

}  // namespace lvgl_testkit
