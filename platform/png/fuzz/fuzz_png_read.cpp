// The PNG reader on any bytes a USB disk or SD card may hold, at each depth; pixels only within a
// small limit, so that the fuzzer spends its time in the format rather than in big rows.
#include <cstddef>
#include <cstdint>

#include "platform/png/png_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PngPicture p;
    png_read(data, size, 4096, 4096, PngRead::Header, &p);
    png_read(data, size, 256, 256, PngRead::Check, &p);
    if (png_read(data, size, 128, 128, PngRead::Pixels, &p) == PngResult::Ok &&
        p.bgra.size() != static_cast<size_t>(p.width) * p.height * 4)
        __builtin_trap();
    return 0;
}
