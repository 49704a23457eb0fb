// Straight-alpha "over" compositing of 32-bit ARGB pixels.
#pragma once

#include <cstdint>

namespace lvgl_draw {

// Puts colour `rgb` (0x00RRGGBB) with coverage `a` (0..255) over the pixel.
inline void blend_px(uint32_t* d, uint32_t rgb, uint32_t a) {
    if (a == 0) return;
    uint32_t dst = *d;
    uint32_t da = dst >> 24;
    // An empty destination pixel has no colour worth mixing, so the source is stored with its own
    // alpha.
    if (a >= 255 || da == 0) {
        *d = (a << 24) | rgb;
        return;
    }
    uint32_t sr = (rgb >> 16) & 0xFF, sg = (rgb >> 8) & 0xFF, sb = rgb & 0xFF;
    uint32_t dr = (dst >> 16) & 0xFF, dg = (dst >> 8) & 0xFF, db = dst & 0xFF;
    uint32_t ia = 255 - a;
    // An opaque destination stays opaque. Adding 127 rounds to nearest: white at alpha 128 over
    // black gives (32640 + 127) / 255 = 128.
    if (da == 255) {
        uint32_t r = (sr * a + dr * ia + 127) / 255;
        uint32_t g = (sg * a + dg * ia + 127) / 255;
        uint32_t b = (sb * a + db * ia + 127) / 255;
        *d = 0xFF000000u | (r << 16) | (g << 8) | b;
        return;
    }
    // Both translucent: weights are the source alpha and what of the destination shows through.
    uint32_t ws = a * 255;
    // With a = 128 and da = 128, ws is 32640 and wd is 16256, so the resulting alpha is (48896 +
    // 127) / 255 = 192. Since a is at least 1 here, wsum cannot be zero.
    uint32_t wd = da * ia;
    uint32_t wsum = ws + wd;
    uint32_t r = (sr * ws + dr * wd + wsum / 2) / wsum;
    uint32_t g = (sg * ws + dg * wd + wsum / 2) / wsum;
    uint32_t b = (sb * ws + db * wd + wsum / 2) / wsum;
    uint32_t oa = (wsum + 127) / 255;
    *d = (oa << 24) | (r << 16) | (g << 8) | b;
}

inline void fill_span(uint32_t* d, int n, uint32_t rgb, uint32_t a) {
    if (a == 0) return;
    // An opaque span overwrites the pixels without reading them.
    if (a >= 255) {
        uint32_t v = 0xFF000000u | rgb;
        for (int i = 0; i < n; ++i)
            d[i] = v;
        return;
    }
    for (int i = 0; i < n; ++i)
        blend_px(d + i, rgb, a);
}

inline void mask_span(uint32_t* d, int n, uint32_t rgb, uint32_t opa, const uint8_t* mask) {
    for (int i = 0; i < n; ++i) {
        uint32_t m = mask[i];
        if (m == 0) continue;
        // The mask is scaled by the overall opacity: 128 under opacity 128 becomes 64.
        blend_px(d + i, rgb, opa >= 255 ? m : (m * opa + 127) / 255);
    }
}

}  // namespace lvgl_draw
