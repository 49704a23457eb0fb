/*
 * Weighs a picture by its pixels per second and reduces an input's signal until it suits a level
 * of bandwidth units. The weight is compared with two limits, 1080p60 and 2160p30; the resulting
 * class, capped by the level asked for, picks the limit to fit into. Fitting lowers the rate,
 * scales the size or does both, and the format id is looked up for the result. No state is kept
 * between calls.
 */
#include "panelui/gui/pages/page_record_config_fit.h"

#include <cstdio>

#include "panelui/video/video_format.h"

namespace {

// Widened before multiplying: 7680 x 4320 at 120 is 3,981,312,000, more than a 32-bit int holds.
int64_t pixel_rate(int width, int height, int rate) {
    return static_cast<int64_t>(width) * height * rate;
}

// Ratios in single precision, truncated, as the recorder sizes its pictures.
int scaled(int num, int den, int to) {
    return static_cast<int>(static_cast<float>(num) / static_cast<float>(den) *
                            static_cast<float>(to));
}

// Into max_w x max_h keeping the aspect ratio.
void scale_into(int& w, int& h, int max_w, int max_h) {
    const int in_w = w, in_h = h;
    if (in_w > max_w && in_h > max_h) {
        w = max_w;
        h = scaled(in_h, in_w, max_w);
        // 2048 x 1536 into 1920 x 1080 first gives 1920 x 1440, still too tall, so the height
        // decides and the result is 1440 x 1080.
        if (h > max_h) {
            h = max_h;
            w = scaled(in_w, in_h, max_h);
        }
    } else if (in_w > max_w) {
        w = max_w;
        h = scaled(in_h, in_w, max_w);
    } else if (in_h > max_h) {
        h = max_h;
        w = scaled(in_w, in_h, max_h);
    }
}

void fit_1080(int& w, int& h, int& r) {
    // The limit is on pixels per second, not on size: 3840 x 2160 at 15 is exactly 124,416,000 and
    // passes unchanged.
    if (pixel_rate(w, h, r) <= kPixelRate1080) return;
    if (w <= 1920 && h <= 1080) {
        if (r > 30) r = 30;
        return;
    }
    // Size gives way before rate: 2560 x 1440 at 60 becomes 1920 x 1080 and keeps its 60 Hz.
    scale_into(w, h, 1920, 1080);
    if (pixel_rate(w, h, r) > kPixelRate1080 && r > 30) r = 30;
    std::printf("valid 2k inut format chg_flag=%d h=%d,v=%d,freq=%d\r\n", 1, w, h, r);
}

void fit_2160(int& w, int& h, int& r) {
    if (pixel_rate(w, h, r) <= kPixelRate2160) return;
    // Rate gives way before size: 3840 x 2160 at 60 only drops to 30 Hz. 4096 x 2160 at 60 is
    // still over the limit at 30 and is scaled to 3840 x 2025.
    if (r > 30) {
        r = 30;
        if (pixel_rate(w, h, r) <= kPixelRate2160) return;
    }
    scale_into(w, h, 3840, 2160);
    std::printf("valid 4k inut format chg_flag=%d h=%d,v=%d,freq=%d\r\n", 1, w, h, r);
}

}  // namespace

int record_pixel_class(int width, int height, int rate) {
    const int64_t p = pixel_rate(width, height, rate);
    if (p > kPixelRate2160) return 4;
    if (p > kPixelRate1080) return 2;
    return 0;
}

int record_format_units(int format, int width, int height, int rate) {
    switch (format) {
        case 127:
            return 0;
        case 75:
        case 76:
            return 4;
        case 73:
        case 74:
        case 85:
        case 86:
            return 2;
        case 124:
        case 126:
            return record_units_class(width, height, rate);
        default:
            return 1;
    }
}

int record_units_class(int width, int height, int rate) {
    const int c = record_pixel_class(width, height, rate);
    return c == 0 ? 1 : c;
}

int record_format_id_of_units(int units) {
    if (units == 2 || units == 3) return 74;
    if (units == 4) return 76;
    return 10;
}

int record_format_units_of_id(int format) {
    return record_format_units(format, 0, 0, 0);
}

RecordFit record_fit_signal(int format, int width, int height, int rate, int level) {
    if (format == 127) return {127, 0, 0, 0};
    int w = width, h = height, r = rate;
    const int c = record_pixel_class(w, h, r);
    // The smaller of class and level decides, so levels 2 and up act alike, and a class 0 signal
    // leaves fit_1080 unchanged.
    if ((c < level ? c : level) < 2) {
        fit_1080(w, h, r);
    } else {
        std::printf("custom format h=%d,v=%d,f=%d\r\n", w, h, r);
        fit_2160(w, h, r);
    }
    std::printf("cal input format w=%d,h=%d,v=%d\r\n", w, h, r);
    return {video_format_find(w, h, r), w, h, r};
}
