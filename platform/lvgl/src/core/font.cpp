/*
 * Looks letters up along a font's fallback chain, where the first font able to answer wins, and
 * offers the description, bitmap and width of a glyph.
 */
#include "core/internal.h"

const lv_font_t* lv_font_default_ptr = nullptr;

// When no font has the letter, dsc is cleared, so callers do not see old values.
bool lv_font_get_glyph_dsc(const lv_font_t* font, lv_font_glyph_dsc_t* dsc, uint32_t letter,
                           uint32_t letter_next) {
    for (const lv_font_t* f = font; f; f = f->fallback)
        if (f->get_glyph_dsc && f->get_glyph_dsc(f, dsc, letter, letter_next)) return true;
    *dsc = lv_font_glyph_dsc_t{};
    return false;
}

const uint8_t* lv_font_get_glyph_bitmap(const lv_font_t* font, uint32_t letter) {
    // A font that describes the letter but has no bitmap callback is passed over too.
    for (const lv_font_t* f = font; f; f = f->fallback) {
        lv_font_glyph_dsc_t d;
        if (f->get_glyph_dsc && f->get_glyph_dsc(f, &d, letter, 0) && f->get_glyph_bitmap)
            return f->get_glyph_bitmap(f, letter);
    }
    return nullptr;
}

uint16_t lv_font_get_glyph_width(const lv_font_t* font, uint32_t letter, uint32_t letter_next) {
    lv_font_glyph_dsc_t d;
    return lv_font_get_glyph_dsc(font, &d, letter, letter_next) ? d.adv_w : 0;
}
