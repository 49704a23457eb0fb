// Rectangles: background, border (per side) and outline, with rounded antialiased corners.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/internal.h"
#include "draw/blend.h"
#include "draw/rrect.h"

using lvgl_draw::RoundRect;

namespace {

// Address of the pixel at absolute position x, y. The position must lie inside buf_area; callers
// clip first.
uint32_t* row_ptr(lv_draw_ctx_t* ctx, int x, int y) {
    const lv_area_t* ba = ctx->buf_area;
    int stride = lv_area_get_width(ba);
    return static_cast<uint32_t*>(ctx->buf) + (size_t)(y - ba->y1) * stride + (x - ba->x1);
}

// Paints `shape` minus `hole` (when given) in one colour.
void fill_shape(lv_draw_ctx_t* ctx, const RoundRect& shape, const RoundRect* hole, lv_color_t color,
                lv_opa_t opa) {
    if (opa <= LV_OPA_MIN || shape.empty()) return;
    lv_area_t box{(lv_coord_t)shape.x1, (lv_coord_t)shape.y1, (lv_coord_t)shape.x2,
                  (lv_coord_t)shape.y2};
    lv_area_t clip;
    if (!_lv_area_intersect(&clip, &box, ctx->clip_area)) return;
    if (!_lv_area_intersect(&clip, &clip, ctx->buf_area)) return;
    uint32_t rgb = color.full & 0xFFFFFF;
    // Mask rows for the shape and the hole, allocated once and reused for each row. A painted run
    // is never wider than the clip, so they are large enough.
    std::vector<uint8_t> m1(lv_area_get_width(&clip)), m2(lv_area_get_width(&clip));

    // Paints columns a..b of row y, both included; a > b means nothing is left on that side of the
    // hole. A run wholly inside the solid part of the shape and clear of the hole is filled
    // directly, the rest goes through coverage masks.
    auto paint = [&](int y, int a, int b) {
        if (a > b) return;
        int fl, fr;
        shape.full_span(y, &fl, &fr);
        uint32_t* d = row_ptr(ctx, a, y);
        // Tests against the hole's bounding box only, so a run near a rounded corner may take the
        // slower mask path; the result is the same.
        bool hole_touches = hole && !hole->empty() && y >= hole->y1 && y <= hole->y2 &&
                            b >= hole->x1 && a <= hole->x2;
        if (!hole_touches && fl <= a && fr >= b) {
            lvgl_draw::fill_span(d, b - a + 1, rgb, opa);
            return;
        }
        shape.row(y, a, b, m1.data());
        if (hole_touches) {
            hole->row(y, a, b, m2.data());
            // Keeps the part of the shape that the hole leaves open: full shape coverage with hole
            // coverage 128 gives 127. This blends the antialiased edges of both.
            for (int i = 0; i <= b - a; ++i)
                m1[i] = (uint8_t)((m1[i] * (255 - m2[i]) + 127) / 255);
        }
        lvgl_draw::mask_span(d, b - a + 1, rgb, opa, m1.data());
    };

    for (int y = clip.y1; y <= clip.y2; ++y) {
        // Starts as an empty span (left > right), which is also how a missing hole is told apart
        // below.
        int hl = 1, hr = 0;
        if (hole) hole->full_span(y, &hl, &hr);
        // The columns fully inside the hole are skipped, so a large frame costs only its edges.
        // With the clip at 0..99 and a solid hole span of 5..94, only 0..4 and 95..99 are painted.
        if (hl > hr || hr < clip.x1 || hl > clip.x2) {
            paint(y, clip.x1, clip.x2);
        } else {
            paint(y, clip.x1, std::min<int>(clip.x2, hl - 1));
            paint(y, std::max<int>(clip.x1, hr + 1), clip.x2);
        }
    }
}

}  // namespace

// Opacities start at full cover, but shadow, border and outline are drawn only once their width is
// above 0, and the picture only once a source is set.
void lv_draw_rect_dsc_init(lv_draw_rect_dsc_t* dsc) {
    *dsc = lv_draw_rect_dsc_t{};
    dsc->bg_color = lv_color_white();
    dsc->bg_grad_color = lv_color_white();
    dsc->border_color = lv_color_black();
    dsc->outline_color = lv_color_black();
    dsc->shadow_color = lv_color_black();
    dsc->bg_opa = LV_OPA_COVER;
    dsc->bg_img_opa = LV_OPA_COVER;
    dsc->outline_opa = LV_OPA_COVER;
    dsc->border_opa = LV_OPA_COVER;
    dsc->shadow_opa = LV_OPA_COVER;
    dsc->border_side = LV_BORDER_SIDE_FULL;
}

namespace {

// A soft shadow: the shape moved by the offset and grown by the spread, fading out over
// `shadow_width` around its edge.
void draw_shadow(lv_draw_ctx_t* ctx, const lv_draw_rect_dsc_t* dsc, const lv_area_t* coords) {
    int sw = dsc->shadow_width, sp = dsc->shadow_spread;
    // The edges are continuous coordinates, hence the + 1 on the right and bottom, where the area
    // includes its last pixel.
    double x1 = coords->x1 + dsc->shadow_ofs_x - sp, y1 = coords->y1 + dsc->shadow_ofs_y - sp;
    double x2 = coords->x2 + 1 + dsc->shadow_ofs_x + sp,
           y2 = coords->y2 + 1 + dsc->shadow_ofs_y + sp;
    // The corner radius grows with the spread but is held to half the shorter side. A negative
    // spread can push it below zero, so it is then set to 0.
    double r = std::min<double>(dsc->radius + sp, std::min(x2 - x1, y2 - y1) / 2);
    if (r < 0) r = 0;
    // The fade reaches half the shadow width beyond the edge; the box needs that much plus a pixel
    // of margin.
    int grow = sw / 2 + 1;
    lv_area_t box{(lv_coord_t)(x1 - grow), (lv_coord_t)(y1 - grow), (lv_coord_t)(x2 + grow),
                  (lv_coord_t)(y2 + grow)};
    lv_area_t clip;
    if (!_lv_area_intersect(&clip, &box, ctx->clip_area)) return;
    if (!_lv_area_intersect(&clip, &clip, ctx->buf_area)) return;
    uint32_t rgb = dsc->shadow_color.full & 0xFFFFFF;
    double half = std::max(0.5, sw / 2.0);
    for (int y = clip.y1; y <= clip.y2; ++y) {
        uint32_t* row = row_ptr(ctx, clip.x1, y);
        for (int x = clip.x1; x <= clip.x2; ++x) {
            // Signed distance from the pixel centre to the rounded shape (negative inside).
            double px = x + 0.5, py = y + 0.5;
            // qx and qy tell how far the pixel lies beyond the centres of the corner circles, 0 in
            // the band between them. With r = 8, a pixel 3 outside the left edge at mid height has
            // qx = 11 and qy = 0, so d = 3.
            double qx = std::max(std::max(x1 + r - px, px - (x2 - r)), 0.0);
            double qy = std::max(std::max(y1 + r - py, py - (y2 - r)), 0.0);
            double inside_x = std::min(px - x1, x2 - px), inside_y = std::min(py - y1, y2 - py);
            double d = (qx > 0 || qy > 0) ? std::sqrt(qx * qx + qy * qy) - r
                                          : -std::min(inside_x, inside_y);
            // t is 1 at half inside the edge, 0.5 on the edge and 0 at half outside. With width 20
            // and d = 5 it is 5 / 20 = 0.25.
            double t = (half - d) / (2 * half);
            if (t <= 0) continue;
            if (t > 1) t = 1;
            // Smooths both ends of the ramp so no visible line marks where the fade starts or
            // stops: 0.25 becomes about 0.16, while 0, 0.5 and 1 stay put.
            t = t * t * (3 - 2 * t);
            lvgl_draw::blend_px(row + (x - clip.x1), rgb, (uint32_t)(t * dsc->shadow_opa + 0.5));
        }
    }
}

}  // namespace

// Paints from back to front: shadow, background, picture, border, outline. The order matters,
// since each layer is blended over the ones before it.
void lv_draw_rect(lv_draw_ctx_t* ctx, const lv_draw_rect_dsc_t* dsc, const lv_area_t* coords) {
    if (!ctx || lv_area_get_width(coords) <= 0 || lv_area_get_height(coords) <= 0) return;
    RoundRect body(*coords, dsc->radius);
    int r = body.r;

    if (dsc->shadow_width > 0 && dsc->shadow_opa > LV_OPA_MIN) draw_shadow(ctx, dsc, coords);
    if (dsc->bg_opa > LV_OPA_MIN) fill_shape(ctx, body, nullptr, dsc->bg_color, dsc->bg_opa);
    if (dsc->bg_img_src && dsc->bg_img_opa > LV_OPA_MIN) {
        // The background picture sits in the middle of the object.
        lv_img_header_t h{};
        // The size is needed for centring; if the decoder cannot supply it, the picture is left
        // out and the other layers are still drawn.
        if (lv_img_decoder_get_info(dsc->bg_img_src, &h) == LV_RES_OK) {
            lv_draw_img_dsc_t img;
            lv_draw_img_dsc_init(&img);
            img.opa = dsc->bg_img_opa;
            img.recolor = dsc->bg_img_recolor;
            img.recolor_opa = dsc->bg_img_recolor_opa;
            lv_area_t a;
            // A picture 40 wide in an object 100 wide starts 30 in. A larger one gets a negative
            // offset and is cut evenly on both sides by the clip below.
            a.x1 = (lv_coord_t)(coords->x1 + (lv_area_get_width(coords) - (int)h.w) / 2);
            a.y1 = (lv_coord_t)(coords->y1 + (lv_area_get_height(coords) - (int)h.h) / 2);
            a.x2 = (lv_coord_t)(a.x1 + h.w - 1);
            a.y2 = (lv_coord_t)(a.y1 + h.h - 1);
            lv_area_t clip;
            if (_lv_area_intersect(&clip, coords, ctx->clip_area)) {
                const lv_area_t* saved = ctx->clip_area;
                // Narrows the clip to the object for this one call; it points at a local variable,
                // so it must be restored right after.
                ctx->clip_area = &clip;
                lv_draw_img(ctx, &img, &a, dsc->bg_img_src);
                ctx->clip_area = saved;
            }
        }
    }

    if (dsc->border_width > 0 && dsc->border_opa > LV_OPA_MIN &&
        (dsc->border_side & LV_BORDER_SIDE_FULL)) {
        // The border is the body minus a hole moved inwards by bw on each side that has a border.
        // For x 0..99, r = 8 and bw = 2 without a left side, the hole runs from -11 to 97, so its
        // rounded left corners fall outside the body and leave no trace there.
        int bw = dsc->border_width;
        int far = r + bw + 1;  // a side without border pushes the hole past the edge
        int hx1 = (dsc->border_side & LV_BORDER_SIDE_LEFT) ? coords->x1 + bw : coords->x1 - far;
        int hx2 = (dsc->border_side & LV_BORDER_SIDE_RIGHT) ? coords->x2 - bw : coords->x2 + far;
        int hy1 = (dsc->border_side & LV_BORDER_SIDE_TOP) ? coords->y1 + bw : coords->y1 - far;
        int hy2 = (dsc->border_side & LV_BORDER_SIDE_BOTTOM) ? coords->y2 - bw : coords->y2 + far;
        // Reducing the radius by the border width keeps the border equally thick around the
        // corners; a border wider than the radius gets square inner corners.
        RoundRect hole(hx1, hy1, hx2, hy2, std::max(0, r - bw));
        fill_shape(ctx, body, &hole, dsc->border_color, dsc->border_opa);
    }

    if (dsc->outline_width > 0 && dsc->outline_opa > LV_OPA_MIN) {
        int pad = dsc->outline_pad, w = dsc->outline_width;
        // The outline lies outside the body: the hole is the body grown by pad, the outer shape by
        // pad + w. Radii grow alike, so r = 8, pad 2 and w 3 give 10 and 13, while square corners
        // stay square.
        RoundRect hole(coords->x1 - pad, coords->y1 - pad, coords->x2 + pad, coords->y2 + pad,
                       r > 0 ? r + pad : 0);
        RoundRect outer(coords->x1 - pad - w, coords->y1 - pad - w, coords->x2 + pad + w,
                        coords->y2 + pad + w, r > 0 ? r + pad + w : 0);
        fill_shape(ctx, outer, &hole, dsc->outline_color, dsc->outline_opa);
    }
}

// Fills an area with one colour, evenly or through mask, which holds one coverage byte per pixel
// of the whole unclipped area, row by row.
void lv_draw_fill(lv_draw_ctx_t* ctx, const lv_area_t* area, lv_color_t color, lv_opa_t opa,
                  const lv_opa_t* mask) {
    lv_area_t clip;
    if (!_lv_area_intersect(&clip, area, ctx->clip_area)) return;
    if (!_lv_area_intersect(&clip, &clip, ctx->buf_area)) return;
    uint32_t rgb = color.full & 0xFFFFFF;
    int mw = lv_area_get_width(area);
    for (int y = clip.y1; y <= clip.y2; ++y) {
        uint32_t* d = row_ptr(ctx, clip.x1, y);
        int n = clip.x2 - clip.x1 + 1;
        if (!mask) {
            lvgl_draw::fill_span(d, n, rgb, opa);
        } else {
            // The offset counts from the corner of area, not of the clip, so the mask stays
            // aligned when the left or top is cut off.
            const lv_opa_t* m = mask + (size_t)(y - area->y1) * mw + (clip.x1 - area->x1);
            lvgl_draw::mask_span(d, n, rgb, opa, m);
        }
    }
}
