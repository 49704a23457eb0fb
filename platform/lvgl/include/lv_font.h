// Bitmap fonts: a font answers glyph metrics and bitmaps for a code point.
#pragma once

#include "lv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint16_t adv_w;  // advance in whole pixels
    uint16_t box_w;
    uint16_t box_h;
    int16_t ofs_x;
    int16_t ofs_y;  // from the base line to the bottom of the box
    uint8_t bpp;
} lv_font_glyph_dsc_t;

typedef struct _lv_font_t {
    bool (*get_glyph_dsc)(const struct _lv_font_t*, lv_font_glyph_dsc_t*, uint32_t letter,
                          uint32_t letter_next);
    const uint8_t* (*get_glyph_bitmap)(const struct _lv_font_t*, uint32_t letter);
    lv_coord_t line_height;
    lv_coord_t base_line;
    uint8_t subpx;
    int8_t underline_position;
    int8_t underline_thickness;
    const void* dsc;
    const struct _lv_font_t* fallback;
    void* user_data;
} lv_font_t;

bool lv_font_get_glyph_dsc(const lv_font_t* font, lv_font_glyph_dsc_t* dsc, uint32_t letter,
                           uint32_t letter_next);
const uint8_t* lv_font_get_glyph_bitmap(const lv_font_t* font, uint32_t letter);
uint16_t lv_font_get_glyph_width(const lv_font_t* font, uint32_t letter, uint32_t letter_next);
static inline lv_coord_t lv_font_get_line_height(const lv_font_t* font) {
    return font ? font->line_height : 0;
}

// Fonts rendered from a TrueType/OpenType file with FreeType, glyphs cached on first use
// (8 bits per pixel). `line_height` and `base_line` of 0 take the face's own metrics.
// Returns NULL when the file cannot be opened.
lv_font_t* lv_ft_font_create(const char* path, uint16_t size_px, lv_coord_t line_height,
                             lv_coord_t base_line);
void lv_ft_font_destroy(lv_font_t* font);
// Applies the face's pair kerning to the advance of each letter before the next (off at first).
void lv_ft_font_set_kerning(lv_font_t* font, bool en);

// The font used where no style names one.
extern const lv_font_t* lv_font_default_ptr;
#define LV_FONT_DEFAULT lv_font_default_ptr

#ifdef __cplusplus
}
#endif
