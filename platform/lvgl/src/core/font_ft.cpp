// Fonts rendered with FreeType on demand; each glyph is rendered once and kept.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/internal.h"

namespace {

// A letter the face lacks is cached as well, with present false, so it is not looked up again.
struct Glyph {
    bool present = false;
    lv_font_glyph_dsc_t dsc{};
    std::vector<uint8_t> bitmap;
};

// Each font has its own FreeType library and face, reached through lv_font_t's dsc pointer.
struct FtFont {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    std::unordered_map<uint32_t, Glyph> cache;
    bool kerning = false;
};

// Returns a reference into the cache. It survives later insertions, because unordered_map does not
// move its elements.
const Glyph& glyph_of(FtFont* f, uint32_t letter) {
    auto it = f->cache.find(letter);
    if (it != f->cache.end()) return it->second;
    Glyph g;
    // FreeType returns index 0 for a character the face does not have.
    FT_UInt index = FT_Get_Char_Index(f->face, letter);
    if (index != 0 && FT_Load_Glyph(f->face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
        FT_GlyphSlot s = f->face->glyph;
        const FT_Bitmap& b = s->bitmap;
        g.present = true;
        // FreeType advances are in 1/64 pixel, so adding 32 rounds to the nearest pixel: 600 gives
        // 9 and 608 gives 10.
        g.dsc.adv_w = (uint16_t)((s->advance.x + 32) >> 6);
        g.dsc.box_w = (uint16_t)b.width;
        g.dsc.box_h = (uint16_t)b.rows;
        g.dsc.ofs_x = (int16_t)s->bitmap_left;
        // Distance from the baseline to the bottom of the box. A top of 10 with 13 rows gives -3,
        // three pixels below the baseline.
        g.dsc.ofs_y = (int16_t)(s->bitmap_top - (int)b.rows);
        g.dsc.bpp = 8;
        g.bitmap.resize((size_t)b.width * b.rows);
        // Copied row by row because FreeType's pitch can differ from the width, and copied at all
        // because the next glyph load reuses the slot.
        for (unsigned r = 0; r < b.rows; ++r)
            memcpy(&g.bitmap[(size_t)r * b.width], b.buffer + (ptrdiff_t)r * b.pitch, b.width);
    }
    return f->cache.emplace(letter, std::move(g)).first->second;
}

bool get_dsc(const lv_font_t* font, lv_font_glyph_dsc_t* dsc, uint32_t letter, uint32_t next) {
    auto* f = static_cast<FtFont*>(const_cast<void*>(font->dsc));
    const Glyph& g = glyph_of(f, letter);
    if (!g.present) return false;
    *dsc = g.dsc;
    // Kerning changes the caller's copy only, since the cached advance must serve any following
    // letter.
    if (f->kerning && next != 0) {
        FT_Vector d{0, 0};
        FT_UInt a = FT_Get_Char_Index(f->face, letter), b = FT_Get_Char_Index(f->face, next);
        if (a && b && FT_Get_Kerning(f->face, a, b, FT_KERNING_DEFAULT, &d) == 0) {
            int adv = (int)dsc->adv_w + (int)(d.x >> 6);
            // Clamped so that an advance of 3 with kerning -5 gives 0 instead of wrapping to a
            // huge unsigned value.
            dsc->adv_w = (uint16_t)(adv < 0 ? 0 : adv);
        }
    }
    return true;
}

const uint8_t* get_bitmap(const lv_font_t* font, uint32_t letter) {
    auto* f = static_cast<FtFont*>(const_cast<void*>(font->dsc));
    const Glyph& g = glyph_of(f, letter);
    return g.present ? g.bitmap.data() : nullptr;
}

}  // namespace

// Returns null with everything released if FreeType, the face or the size fails. A line_height or
// base_line of 0 or less is taken from the face.
lv_font_t* lv_ft_font_create(const char* path, uint16_t size_px, lv_coord_t line_height,
                             lv_coord_t base_line) {
    auto* f = new FtFont();
    if (FT_Init_FreeType(&f->lib) != 0) {
        delete f;
        return nullptr;
    }
    if (FT_New_Face(f->lib, path, 0, &f->face) != 0 ||
        FT_Set_Pixel_Sizes(f->face, 0, size_px) != 0) {
        if (f->face) FT_Done_Face(f->face);
        FT_Done_FreeType(f->lib);
        delete f;
        return nullptr;
    }
    auto* font = new lv_font_t();
    font->get_glyph_dsc = get_dsc;
    font->get_glyph_bitmap = get_bitmap;
    const FT_Size_Metrics& m = f->face->size->metrics;
    // Rounds up to whole pixels: 641/64 becomes 11. The descender is negative below the baseline,
    // hence the minus sign in the next line.
    lv_coord_t asc = (lv_coord_t)((m.ascender + 63) >> 6);
    lv_coord_t desc = (lv_coord_t)((-m.descender + 63) >> 6);
    font->line_height = line_height > 0 ? line_height : (lv_coord_t)(asc + desc);
    font->base_line = base_line > 0 ? base_line : desc;
    font->underline_position = (int8_t)(f->face->underline_position >> 6);
    font->underline_thickness = (int8_t)LV_MAX(1, f->face->underline_thickness >> 6);
    font->dsc = f;
    return font;
}

void lv_ft_font_set_kerning(lv_font_t* font, bool en) {
    if (!font) return;
    auto* f = static_cast<FtFont*>(const_cast<void*>(font->dsc));
    // Stays off when the face has no kerning table.
    f->kerning = en && FT_HAS_KERNING(f->face);
}

// The face goes before the library that owns it. Bitmap pointers handed out earlier die with the
// cache.
void lv_ft_font_destroy(lv_font_t* font) {
    if (!font) return;
    auto* f = static_cast<FtFont*>(const_cast<void*>(font->dsc));
    FT_Done_Face(f->face);
    FT_Done_FreeType(f->lib);
    delete f;
    delete font;
}
