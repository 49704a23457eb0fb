// Lines (butt or round caps) and arcs, antialiased by the distance of each pixel centre to the
// ideal shape.
#include <algorithm>
#include <cmath>

#include "core/internal.h"
#include "draw/blend.h"

namespace {

inline double clamp01(double v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Clips box to the clip area and the buffer, then asks cov for the coverage (0..1) at each pixel
// centre and blends with it. The box must enclose everything cov can cover, as pixels beyond it
// are not visited.
template <typename Cov>
void paint(lv_draw_ctx_t* ctx, const lv_area_t& box, lv_color_t color, lv_opa_t opa, Cov cov) {
    lv_area_t clip;
    if (!_lv_area_intersect(&clip, &box, ctx->clip_area)) return;
    if (!_lv_area_intersect(&clip, &clip, ctx->buf_area)) return;
    int stride = lv_area_get_width(ctx->buf_area);
    auto* buf = static_cast<uint32_t*>(ctx->buf);
    uint32_t rgb = color.full & 0xFFFFFF;
    for (int y = clip.y1; y <= clip.y2; ++y) {
        uint32_t* row = buf + (size_t)(y - ctx->buf_area->y1) * stride - ctx->buf_area->x1;
        for (int x = clip.x1; x <= clip.x2; ++x) {
            double c = cov(x + 0.5, y + 0.5);
            if (c <= 0) continue;
            uint32_t a = (uint32_t)(c * opa + 0.5);
            lvgl_draw::blend_px(row + x, rgb, a);
        }
    }
}

// Angle in degrees, 0 to the right and growing clockwise, because y points down on the screen.
// atan2 gives negative values for the upper half, which are moved into 180..360.
double angle_of(double dx, double dy) {
    double a = std::atan2(dy, dx) * 180.0 / M_PI;
    return a < 0 ? a + 360.0 : a;
}

}  // namespace

void lv_draw_line_dsc_init(lv_draw_line_dsc_t* dsc) {
    *dsc = lv_draw_line_dsc_t{};
    dsc->color = lv_color_black();
    dsc->width = 1;
    dsc->opa = LV_OPA_COVER;
}

void lv_draw_line(lv_draw_ctx_t* ctx, const lv_draw_line_dsc_t* dsc, const lv_point_t* p1,
                  const lv_point_t* p2) {
    if (dsc->width <= 0 || dsc->opa <= LV_OPA_MIN) return;
    double hw = dsc->width / 2.0;
    double x1 = p1->x, y1 = p1->y, x2 = p2->x, y2 = p2->y;
    double dx = x2 - x1, dy = y2 - y1, len = std::sqrt(dx * dx + dy * dy);
    // Room for half the width, round caps and the soft edge: width 3 gives 2 + 1 = 3 pixels on
    // each side.
    int grow = (int)std::ceil(hw) + 1;
    lv_area_t box{(lv_coord_t)(std::min(x1, x2) - grow), (lv_coord_t)(std::min(y1, y2) - grow),
                  (lv_coord_t)(std::max(x1, x2) + grow), (lv_coord_t)(std::max(y1, y2) + grow)};
    bool r1 = dsc->round_start, r2 = dsc->round_end;
    paint(ctx, box, dsc->color, dsc->opa, [&](double px, double py) {
        // A line of no length has no direction, and the divisions by len below would fail. It
        // shows as a dot if either end is round, otherwise not at all.
        if (len < 1e-9) {
            double d = std::hypot(px - x1, py - y1);
            return (r1 || r2) ? clamp01(hw + 0.5 - d) : 0.0;
        }
        double t = ((px - x1) * dx + (py - y1) * dy) / len;  // distance along the line
        // The cross product divided by the length gives the distance at right angles to the line.
        double perp = std::fabs((px - x1) * dy - (py - y1) * dx) / len;
        if (t < 0 && r1) return clamp01(hw + 0.5 - std::hypot(px - x1, py - y1));
        if (t > len && r2) return clamp01(hw + 0.5 - std::hypot(px - x2, py - y2));
        double along = t < 0 ? -t : (t > len ? t - len : 0);
        // The first factor fades the long edges: with width 3, coverage is 1 at distance 1, 0.5 at
        // 1.5 and 0 at 2. The second is 1 between the end points and drops from 0.5 to 0 within
        // half a pixel past a butt end.
        return clamp01(hw + 0.5 - perp) * clamp01(0.5 - along + (along > 0 ? 0 : 0.5));
    });
}

void lv_draw_arc_dsc_init(lv_draw_arc_dsc_t* dsc) {
    *dsc = lv_draw_arc_dsc_t{};
    dsc->color = lv_color_black();
    dsc->width = 1;
    dsc->opa = LV_OPA_COVER;
}

void lv_draw_arc(lv_draw_ctx_t* ctx, const lv_draw_arc_dsc_t* dsc, const lv_point_t* center,
                 uint16_t radius, uint16_t start_angle, uint16_t end_angle) {
    if (dsc->opa <= LV_OPA_MIN || dsc->width <= 0 || radius == 0) return;
    // The end may lie past 360 (start + span): 0..360 is the whole ring, 0..0 nothing.
    double s = start_angle % 360;
    double span = (double)end_angle - start_angle;
    // An arc across the zero angle has its end below its start: 350 to 10 gives -340, which
    // becomes a span of 20.
    while (span < 0)
        span += 360;
    if (span > 360) span = 360;
    if (span == 0) return;
    bool full = span >= 360;
    double cx = center->x, cy = center->y, ro = radius;
    // Capping the width at the radius keeps ri from going negative; a wider arc becomes a filled
    // sector. mid is the centre line of the ring, where the round caps sit.
    double w = std::min<double>(dsc->width, radius), ri = ro - w, mid = ro - w / 2;
    lv_area_t box{(lv_coord_t)(cx - ro - 1), (lv_coord_t)(cy - ro - 1), (lv_coord_t)(cx + ro + 1),
                  (lv_coord_t)(cy + ro + 1)};
    double sr = s * M_PI / 180, er = (s + span) * M_PI / 180;
    double sx = cx + mid * std::cos(sr), sy = cy + mid * std::sin(sr);
    double ex = cx + mid * std::cos(er), ey = cy + mid * std::sin(er);
    // A whole ring has no ends, so it gets no caps.
    bool rounded = dsc->rounded && !full;
    paint(ctx, box, dsc->color, dsc->opa, [&](double px, double py) {
        double dx = px - cx, dy = py - cy, d = std::sqrt(dx * dx + dy * dy);
        // Product of the outer and inner edge coverage, each fading over one pixel.
        double ring = clamp01(ro + 0.5 - d) * clamp01(d - ri + 0.5);
        double cov = 0;
        if (ring > 0) {
            if (full) {
                cov = ring;
            } else {
                // Angle measured from the start of the arc, brought into 0..360 so that arcs
                // crossing zero need no special case.
                double a = angle_of(dx, dy) - s;
                if (a < 0) a += 360;
                // Distance in pixels from the nearer radial edge, negative outside the span.
                double inside = a <= span ? std::min(a, span - a) : -std::min(a - span, 360 - a);
                // inside is in degrees; times pi / 180 and d it becomes a length along the circle.
                // At d = 100, 0.2 degrees past the end is 0.35 pixels, leaving a coverage of 0.15.
                double edge = clamp01(0.5 + inside * M_PI / 180.0 * d);
                cov = ring * edge;
            }
        }
        if (rounded) {
            double cap = std::max(clamp01(w / 2 + 0.5 - std::hypot(px - sx, py - sy)),
                                  clamp01(w / 2 + 0.5 - std::hypot(px - ex, py - ey)));
            // Taking the maximum instead of the sum keeps the overlap of cap and ring from
            // exceeding full coverage.
            cov = std::max(cov, cap);
        }
        return cov;
    });
}
