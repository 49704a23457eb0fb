/*
 * Works out, one pixel row at a time, how much of each pixel a rounded rectangle covers. The
 * constructors fix the edges and clamp the radius once, and both queries rely on that clamp to
 * keep the corner bands from overlapping. One query gives the run of fully covered columns, the
 * other the 0..255 coverage of a requested run of pixels. Neither changes the object.
 */
#include "draw/rrect.h"

#include <algorithm>
#include <cmath>

namespace lvgl_draw {

RoundRect::RoundRect(const lv_area_t& a, int radius) : RoundRect(a.x1, a.y1, a.x2, a.y2, radius) {}

RoundRect::RoundRect(int ax1, int ay1, int ax2, int ay2, int radius)
    : x1(ax1), y1(ay1), x2(ax2), y2(ay2) {
    int w = x2 - x1 + 1, h = y2 - y1 + 1;
    // The radius is at most half the shorter side and never negative: 10x6 with radius 20 gives 3.
    r = std::max(0, std::min(radius, std::min(w, h) / 2));
}

void RoundRect::full_span(int y, int* l, int* rr) const {
    if (y < y1 || y > y2) {
        *l = 1;
        *rr = 0;
        return;
    }
    if (r == 0 || (y >= y1 + r && y <= y2 - r)) {
        *l = x1;
        *rr = x2;
        return;
    }
    // Inside the corner band the fully covered part is where the whole pixel lies in the circle.
    double cy = y < y1 + r ? y1 + r : y2 + 1 - r;
    double py = y < y1 + r ? y : y + 1;  // pixel edge farthest from the centre
    double dy = std::fabs(py - cy);
    // With r = 4 the top row has dy = 4 and dx = 0, so the span starts at x1 + 4; the next row has
    // dy = 3, dx = 2.6, and starts at x1 + 2.
    double dx = std::sqrt(std::max(0.0, (double)r * r - dy * dy));
    *l = x1 + r - (int)std::floor(dx);
    *rr = x2 - r + (int)std::floor(dx);
    if (*l < x1) *l = x1;
    if (*rr > x2) *rr = x2;
}

void RoundRect::row(int y, int x0, int xe, uint8_t* out) const {
    int n = xe - x0 + 1;
    if (y < y1 || y > y2) {
        std::fill(out, out + n, 0);
        return;
    }
    bool band = r > 0 && (y < y1 + r || y > y2 - r);
    double cy = y < y1 + r ? y1 + r : y2 + 1 - r;
    for (int i = 0; i < n; ++i) {
        int x = x0 + i;
        if (x < x1 || x > x2) {
            out[i] = 0;
            continue;
        }
        bool corner_col = x < x1 + r || x > x2 - r;
        if (!band || !corner_col) {
            out[i] = 255;
            continue;
        }
        double cx = x < x1 + r ? x1 + r : x2 + 1 - r;
        double px = x + 0.5, py = y + 0.5;
        // Signed distance from the pixel's centre to the circle, negative inside. A centre exactly
        // on the circle gives cov 0.5 and an output of 128.
        double d = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy)) - r;
        double cov = 0.5 - d;
        out[i] = cov >= 1.0 ? 255 : (cov <= 0.0 ? 0 : (uint8_t)(cov * 255.0 + 0.5));
    }
}

}  // namespace lvgl_draw
