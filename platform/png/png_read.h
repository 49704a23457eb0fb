// The one reader of PNG pictures: the GUI toolkit decodes its "C:" pictures with it, and the
// control program checks with it that a picture can go to the mixer. It reads from bytes in memory
// (the caller reads the file, through its own safe open), with libpng, and says why a picture
// cannot be read instead of printing: libpng's warnings are dropped, its errors become the result.
//
// A picture larger than the caller's limit is refused from its header, before any row is decoded,
// so a huge picture costs neither time nor memory. Any thread; nothing is shared between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class PngResult {
    Ok,
    NotPng,    // no PNG signature
    Damaged,   // the data ends early or breaks the format (a cut file, a bad header or checksum)
    TooLarge,  // wider or higher than the caller's limit (the size is still given)
};

// How much of the picture is read.
enum class PngRead {
    Header,  // the size only
    Check,   // every row decoded and dropped: a damaged picture is found, nothing is kept
    Pixels,  // every row kept as B, G, R, A bytes (the toolkit's display format)
};

struct PngPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bgra;  // Pixels only: width x height x 4 bytes, rows top down
    std::string detail;         // libpng's words for a damaged picture
};

PngResult png_read(const void* data, size_t size, uint32_t max_width, uint32_t max_height,
                   PngRead depth, PngPicture* picture);

// "not a PNG picture", "damaged or cut short", ... (Ok: "ok").
const char* png_result_text(PngResult result);
