// Coverage of a rounded rectangle, with antialiased corners.
#pragma once

#include <cstdint>

#include "lv_types.h"

namespace lvgl_draw {

struct RoundRect {
    int x1, y1, x2, y2;  // inclusive
    int r;

    RoundRect(const lv_area_t& a, int radius);
    RoundRect(int ax1, int ay1, int ax2, int ay2, int radius);
    bool empty() const { return x2 < x1 || y2 < y1; }
    // The columns of row y that are fully covered ([*l, *r], empty when *l > *r).
    void full_span(int y, int* l, int* rr) const;
    // Coverage (0..255) of pixels x0..x1 of row y.
    void row(int y, int x0, int x1, uint8_t* out) const;
};

}  // namespace lvgl_draw
