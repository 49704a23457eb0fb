// What a record channel costs of the encoder and what the recorder makes of an input's signal.
// Pure arithmetic, no toolkit.
#pragma once

#include <cstdint>

// A record channel's format: id, size and rate.
struct RecordFit {
    int format;
    int width;
    int height;
    int rate;
    bool operator==(const RecordFit& o) const {
        return format == o.format && width == o.width && height == o.height && rate == o.rate;
    }
};

constexpr int64_t kPixelRate1080 = 1920LL * 1080 * 60;  // 124,416,000
constexpr int64_t kPixelRate2160 = 3840LL * 2160 * 30;  // 248,832,000

// 4, 2 or 0 by the pixel rate (above 2160p30, above 1080p60, else).
int record_pixel_class(int width, int height, int rate);
// Bandwidth units of a format id; ids 124 and 126 are weighed by their own size and rate.
int record_format_units(int format, int width, int height, int rate);

// Operations that nothing calls yet: the unit class of a size and rate (4, 2 or 1); the fixed
// format id of a unit count (10 below 2, 74 for 2 and 3, 76 for 4, 10 above); the units of a
// format id alone (124 and 126, having no size, weigh 1).
int record_units_class(int width, int height, int rate);
int record_format_id_of_units(int units);
int record_format_units_of_id(int format);
// The signal fitted to a level of units: below 2 into 1920 x 1080 (or 30 Hz), else into
// 3840 x 2160 at 30 Hz at most; format 127 (no input) gives {127, 0, 0, 0}.
RecordFit record_fit_signal(int format, int width, int height, int rate, int level);
