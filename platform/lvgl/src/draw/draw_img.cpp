// Image drawing: a direct copy at 1:1, otherwise every covered pixel is mapped back into the
// source (rotation about the pivot, then zoom) and sampled.
#include <cmath>

#include "core/internal.h"
#include "draw/blend.h"
#include "draw/img_decoder.h"

namespace {

// Blends one source pixel. Without has_alpha the top byte of the source is ignored and the pixel
// counts as opaque.
inline void put(uint32_t* d, uint32_t src, lv_opa_t opa, bool has_alpha,
                const lv_draw_img_dsc_t* dsc) {
    uint32_t a = has_alpha ? src >> 24 : 255;
    if (opa < LV_OPA_MAX) a = (a * opa + 127) / 255;
    if (a == 0) return;
    uint32_t rgb = src & 0xFFFFFF;
    // Recolouring touches only the colour bits; the alpha worked out above is kept.
    if (dsc->recolor_opa > LV_OPA_MIN) {
        lv_color_t c;
        c.full = rgb | 0xFF000000u;
        rgb = lv_color_mix(dsc->recolor, c, dsc->recolor_opa).full & 0xFFFFFF;
    }
    lvgl_draw::blend_px(d, rgb, a);
}

}  // namespace

void lv_draw_img_dsc_init(lv_draw_img_dsc_t* dsc) {
    *dsc = lv_draw_img_dsc_t{};
    dsc->opa = LV_OPA_COVER;
    dsc->zoom = LV_IMG_ZOOM_NONE;
    dsc->antialias = 1;
}

// Finds the bounding box of the picture after zooming and rotating about the pivot. The angle is
// in tenths of a degree and a zoom of 256 means 1:1; the pivot is relative to the top left corner
// of coords.
void lvgl_core_img_transformed_area(const lv_area_t* coords, int16_t angle, uint16_t zoom,
                                    const lv_point_t* pivot, lv_area_t* out) {
    double rad = angle * M_PI / 1800.0, s = std::sin(rad), c = std::cos(rad), z = zoom / 256.0;
    double px = coords->x1 + pivot->x, py = coords->y1 + pivot->y;
    // Areas include their last pixel, so the right and bottom edges lie one past x2 and y2.
    double xs[2] = {(double)coords->x1, coords->x2 + 1.0},
           ys[2] = {(double)coords->y1, coords->y2 + 1.0};
    double minx = 1e9, miny = 1e9, maxx = -1e9, maxy = -1e9;
    for (double x : xs)
        for (double y : ys) {
            double dx = (x - px) * z, dy = (y - py) * z;
            double rx = px + dx * c - dy * s, ry = py + dx * s + dy * c;
            minx = std::min(minx, rx);
            maxx = std::max(maxx, rx);
            miny = std::min(miny, ry);
            maxy = std::max(maxy, ry);
        }
    // Rounding outwards may add a row or column that the picture does not reach: 10 pixels at zoom
    // 512 with pivot 0 give 0..20. lv_draw_img skips such pixels when their source position falls
    // outside the picture.
    out->x1 = (lv_coord_t)std::floor(minx);
    out->y1 = (lv_coord_t)std::floor(miny);
    out->x2 = (lv_coord_t)std::ceil(maxx);
    out->y2 = (lv_coord_t)std::ceil(maxy);
}

void lv_draw_img(lv_draw_ctx_t* ctx, const lv_draw_img_dsc_t* dsc, const lv_area_t* coords,
                 const void* src) {
    // A zoom of 0 must stop here, because inv_z below divides by it.
    if (dsc->opa <= LV_OPA_MIN || dsc->zoom == 0) return;
    const lv_img_dsc_t* img = lvgl_draw::img_open(src);
    if (!img) return;
    int iw = img->header.w, ih = img->header.h;
    bool has_alpha = img->header.cf == LV_IMG_CF_TRUE_COLOR_ALPHA;
    const auto* px = reinterpret_cast<const uint32_t*>(img->data);
    int stride = lv_area_get_width(ctx->buf_area);
    auto* buf = static_cast<uint32_t*>(ctx->buf);

    if (dsc->angle % 3600 == 0 && dsc->zoom == LV_IMG_ZOOM_NONE) {
        // Only the top left corner of coords is used; the size comes from the image header.
        lv_area_t box{coords->x1, coords->y1, (lv_coord_t)(coords->x1 + iw - 1),
                      (lv_coord_t)(coords->y1 + ih - 1)};
        lv_area_t clip;
        if (!_lv_area_intersect(&clip, &box, ctx->clip_area)) return;
        if (!_lv_area_intersect(&clip, &clip, ctx->buf_area)) return;
        for (int y = clip.y1; y <= clip.y2; ++y) {
            uint32_t* d =
                buf + (size_t)(y - ctx->buf_area->y1) * stride + (clip.x1 - ctx->buf_area->x1);
            // The source offset is taken from the unclipped box, so a picture cut at the left or
            // top still starts at the right pixel.
            const uint32_t* s = px + (size_t)(y - box.y1) * iw + (clip.x1 - box.x1);
            for (int x = 0; x <= clip.x2 - clip.x1; ++x)
                put(d + x, s[x], dsc->opa, has_alpha, dsc);
        }
        return;
    }

    lv_area_t img_area{coords->x1, coords->y1, (lv_coord_t)(coords->x1 + iw - 1),
                       (lv_coord_t)(coords->y1 + ih - 1)};
    lv_area_t box, clip;
    lvgl_core_img_transformed_area(&img_area, dsc->angle, dsc->zoom, &dsc->pivot, &box);
    if (!_lv_area_intersect(&clip, &box, ctx->clip_area)) return;
    if (!_lv_area_intersect(&clip, &clip, ctx->buf_area)) return;
    // The negated angle and the inverse zoom undo the forward transform. Walking over destination
    // pixels this way leaves no holes when the picture is enlarged.
    double rad = -dsc->angle * M_PI / 1800.0, s = std::sin(rad), c = std::cos(rad);
    double inv_z = 256.0 / dsc->zoom;
    double pvx = coords->x1 + dsc->pivot.x, pvy = coords->y1 + dsc->pivot.y;
    for (int y = clip.y1; y <= clip.y2; ++y) {
        uint32_t* d = buf + (size_t)(y - ctx->buf_area->y1) * stride;
        for (int x = clip.x1; x <= clip.x2; ++x) {
            // Samples at the pixel centre: at zoom 512 with pivot and position 0, column 5 maps to
            // 5.5 * 0.5 = 2.75, which is source column 2.
            double dx = x + 0.5 - pvx, dy = y + 0.5 - pvy;
            double sx = (dx * c - dy * s) * inv_z + dsc->pivot.x;
            double sy = (dx * s + dy * c) * inv_z + dsc->pivot.y;
            // floor is needed rather than a plain cast, which would turn -0.3 into 0 and repeat
            // the first row or column outside the picture.
            int ix = (int)std::floor(sx), iy = (int)std::floor(sy);
            if (ix < 0 || iy < 0 || ix >= iw || iy >= ih) continue;
            put(d + (x - ctx->buf_area->x1), px[(size_t)iy * iw + ix], dsc->opa, has_alpha, dsc);
        }
    }
}
