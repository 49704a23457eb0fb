// An output format name as a PC or the cloud sends it: a custom name is taken only when it is
// exactly what the format's own name prints for the numbers read, and never read past its end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "panelui/video/video_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    int width = -1, height = -1, rate = -1;
    if (!video_format_custom_name_read(text, &width, &height, &rate)) {
        if (width != -1 || height != -1 || rate != -1) std::abort();  // nothing taken
        return 0;
    }
    char name[48];
    std::snprintf(name, sizeof name, "%dx%dx%d CUSTOM", width, height, rate);
    if (text != name || width < 0 || height < 0 || rate < 0) std::abort();
    return 0;
}
