// The twelve fonts the screens name. Glyphs are rendered with FreeType from the Debian font
// files on first use and kept at 4 bits per pixel; each font holds only its own glyph set
// (printable ASCII, the toolkit's symbols and its listed extras) and has no fallback.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lvgl.h"

extern const lv_font_t font_ui_12;
extern const lv_font_t font_ui_16;
extern const lv_font_t font_latin_18;
extern const lv_font_t font_latin_24;
extern const lv_font_t font_ui_28;
extern const lv_font_t font_ui_32;
extern const lv_font_t font_ui_40;
extern const lv_font_t font_ui_48;
extern const lv_font_t font_latin_64;
extern const lv_font_t font_latin_12;
extern const lv_font_t font_latin_16;
extern const lv_font_t font_latin_48;

namespace gui {

struct NamedFont {
    const char* name;
    const lv_font_t* font;
};

// All twelve, in a fixed order (for tools and tests).
const std::vector<NamedFont>& screen_fonts();

// Whether `letter` belongs to the glyph set of `font` (one of the twelve; false for any other
// font). A letter of the set may still lack a glyph when the face file does not draw it.
bool font_glyph_set_has(const lv_font_t* font, uint32_t letter);

// The face files that are not installed, each with the Debian package that brings it, e.g.
// "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc (package fonts-wqy-microhei)".
std::vector<std::string> missing_font_files();

}  // namespace gui
