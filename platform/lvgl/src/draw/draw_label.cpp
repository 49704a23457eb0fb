// Text: glyph bitmaps (1, 2, 4 or 8 bits per pixel, rows packed without padding) blended in
// the text colour.
#include <vector>

#include "core/internal.h"
#include "core/text.h"
#include "draw/blend.h"

namespace {

// Returns the coverage of one glyph pixel, stretched to 0..255. idx counts pixels from the start
// of the bitmap, not bytes, because a row may begin in the middle of a byte.
uint8_t coverage(const uint8_t* bmp, uint32_t idx, uint8_t bpp) {
    switch (bpp) {
        case 8:
            return bmp[idx];
        case 4: {
            uint8_t b = bmp[idx >> 1];
            // The even pixel is in the high half of the byte. Multiplying by 17 maps 15 to 255
            // exactly.
            uint8_t v = (idx & 1) ? (b & 0x0F) : (b >> 4);
            return (uint8_t)(v * 17);
        }
        case 2: {
            uint8_t b = bmp[idx >> 2];
            // The leftmost pixel is in the top bits: idx 5 reads byte 1 with a shift of 4.
            // Multiplying by 85 maps 3 to 255.
            uint8_t v = (b >> (6 - 2 * (idx & 3))) & 0x3;
            return (uint8_t)(v * 85);
        }
        case 1:
            return ((bmp[idx >> 3] >> (7 - (idx & 7))) & 1) ? 255 : 0;
        default:
            return 0;
    }
}

}  // namespace

void lv_draw_label_dsc_init(lv_draw_label_dsc_t* dsc) {
    *dsc = lv_draw_label_dsc_t{};
    dsc->color = lv_color_black();
    dsc->opa = LV_OPA_COVER;
    dsc->font = LV_FONT_DEFAULT;
}

// Draws one glyph with the top left corner of its bitmap box at pos; lv_draw_label has already
// applied the baseline and glyph offsets.
void lv_draw_letter(lv_draw_ctx_t* ctx, const lv_draw_label_dsc_t* dsc, const lv_point_t* pos,
                    uint32_t letter) {
    lv_font_glyph_dsc_t g;
    // Glyphs with an empty box, such as a blank, paint nothing; lv_draw_label still advances by
    // their width.
    if (!lv_font_get_glyph_dsc(dsc->font, &g, letter, 0) || g.box_w == 0 || g.box_h == 0) return;
    const uint8_t* bmp = lv_font_get_glyph_bitmap(dsc->font, letter);
    if (!bmp) return;
    lv_area_t box{pos->x, pos->y, (lv_coord_t)(pos->x + g.box_w - 1),
                  (lv_coord_t)(pos->y + g.box_h - 1)};
    lv_area_t clip;
    if (!_lv_area_intersect(&clip, &box, ctx->clip_area)) return;
    if (!_lv_area_intersect(&clip, &clip, ctx->buf_area)) return;
    uint32_t rgb = dsc->color.full & 0xFFFFFF;
    int stride = lv_area_get_width(ctx->buf_area);
    auto* buf = static_cast<uint32_t*>(ctx->buf);
    for (int y = clip.y1; y <= clip.y2; ++y) {
        uint32_t* row = buf + (size_t)(y - ctx->buf_area->y1) * stride;
        for (int x = clip.x1; x <= clip.x2; ++x) {
            // Counted from the unclipped box, so a partly hidden glyph still reads the matching
            // bits.
            uint32_t idx = (uint32_t)(y - box.y1) * g.box_w + (uint32_t)(x - box.x1);
            uint32_t a = coverage(bmp, idx, g.bpp);
            if (a == 0) continue;
            if (dsc->opa < LV_OPA_MAX) a = (a * dsc->opa + 127) / 255;
            lvgl_draw::blend_px(row + (x - ctx->buf_area->x1), rgb, a);
        }
    }
}

void lv_draw_label(lv_draw_ctx_t* ctx, const lv_draw_label_dsc_t* dsc, const lv_area_t* coords,
                   const char* txt, lv_draw_label_hint_t* hint) {
    LV_UNUSED(hint);
    if (!txt || !dsc->font || dsc->opa <= LV_OPA_MIN) return;
    lv_area_t clip;
    if (!_lv_area_intersect(&clip, coords, ctx->clip_area)) return;
    const lv_area_t* saved = ctx->clip_area;
    // The context now points at a local variable, so the saved pointer must be put back before
    // returning; do not add an early return below.
    ctx->clip_area = &clip;
    lv_coord_t w = lv_area_get_width(coords);
    // With the expand flag the lines are not limited to the width of coords, though alignment is
    // still computed against that width.
    lv_coord_t max_w = (dsc->flag & LV_TEXT_FLAG_EXPAND) ? (lv_coord_t)LV_COORD_MAX : w;
    auto lines = lvgl_core::text_lines(txt, dsc->font, dsc->letter_space, max_w);
    const lv_font_t* font = dsc->font;
    int32_t y = coords->y1 + dsc->ofs_y;
    for (const auto& line : lines) {
        if (y > clip.y2) break;
        // Lines above the clip are not drawn, but y still moves on for them.
        if (y + font->line_height > clip.y1) {
            int32_t x = coords->x1 + dsc->ofs_x;
            if (dsc->align == LV_TEXT_ALIGN_CENTER)
                x += (w - line.width) / 2;
            else if (dsc->align == LV_TEXT_ALIGN_RIGHT)
                x += w - line.width;
            // base_line is measured up from the bottom of the line: y = 100, line height 20 and
            // base_line 4 put the baseline at 116. A glyph 10 high with ofs_y 0 then starts at
            // 106.
            int32_t base = y + font->line_height - font->base_line;
            uint32_t i = line.start, end = line.start + line.len;
            while (i < end) {
                uint32_t cp = lvgl_core::utf8_next(txt, &i);
                // Peeks at the following character through a copy of the index, so i stays on it
                // for the next round. The last character of a line gets 0 as its neighbour.
                uint32_t j = i;
                uint32_t next = i < end ? lvgl_core::utf8_next(txt, &j) : 0;
                lv_font_glyph_dsc_t g;
                // A character without a glyph takes no space; i has already moved past it, so the
                // loop still ends.
                if (!lv_font_get_glyph_dsc(font, &g, cp, next)) continue;
                lv_point_t pos{(lv_coord_t)(x + g.ofs_x), (lv_coord_t)(base - g.box_h - g.ofs_y)};
                lv_draw_letter(ctx, dsc, &pos, cp);
                x += g.adv_w + dsc->letter_space;
            }
            if (dsc->decor & LV_TEXT_DECOR_UNDERLINE) {
                lv_area_t u{(lv_coord_t)(coords->x1 + dsc->ofs_x), 0, 0, 0};
                int32_t lx = coords->x1 + dsc->ofs_x;
                if (dsc->align == LV_TEXT_ALIGN_CENTER)
                    lx += (w - line.width) / 2;
                else if (dsc->align == LV_TEXT_ALIGN_RIGHT)
                    lx += w - line.width;
                u.x1 = (lv_coord_t)lx;
                u.x2 = (lv_coord_t)(lx + line.width - 1);
                u.y1 = (lv_coord_t)(base - font->underline_position);
                // The underline is at least one pixel high, even if the font gives a thickness of
                // 0.
                u.y2 = (lv_coord_t)(u.y1 + LV_MAX(1, font->underline_thickness) - 1);
                lv_draw_fill(ctx, &u, dsc->color, dsc->opa, nullptr);
            }
        }
        y += font->line_height + dsc->line_space;
    }
    ctx->clip_area = saved;
}
