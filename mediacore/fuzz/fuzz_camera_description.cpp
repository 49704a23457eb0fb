// A fake camera's description text and its media file: parsing never fails silently and units
// stay within the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/v4l2/camera_media_units.h"
#include "platform/v4l2/fake_camera_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    FakeCameraDescription d;
    std::string error;
    // The limits hold only for an accepted description; a refused one has to come with an error
    // text instead.
    if (fake_camera_parse(text, &d, &error)) {
        if (d.modes.size() > kFakeCameraMaxModes || d.card.size() > 31) abort();
        for (const FakeCameraMode& m : d.modes)
            if (m.numerator == 0 || m.denominator == 0 || m.width == 0 || m.height == 0) abort();
    } else if (error.empty()) {
        abort();
    }
    // The splitters get the raw bytes whatever the parser decided. Units adding up to more than
    // the input would mean bytes repeated or read past the end: 10 bytes may give 4 and 6, not 4
    // and 7.
    size_t total = 0;
    for (const MediaUnit& u : split_h264_access_units(data, size))
        total += u.size();
    if (total > size) abort();
    total = 0;
    for (const MediaUnit& u : split_jpeg_pictures(data, size))
        total += u.size();
    if (total > size) abort();
    return 0;
}
