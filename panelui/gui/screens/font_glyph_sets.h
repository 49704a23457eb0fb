// The Chinese glyph sets of the four interface fonts that show the screens' translated captions.
// They are collected when the program is built (tool font_sets_gen): every built screen is set in
// each language by the language pass, and each font holds the characters beyond ASCII that its
// labels show then, a few the builders' punctuation brings included, those of its glyph screen
// label (glyph_labels.h), and every character of the text table (a page may put any of its
// texts into a caption at run time).
#pragma once

#include <cstddef>
#include <cstdint>

struct FontGlyphList {
    const uint32_t* codes;  // sorted, distinct
    size_t count;
};

extern const FontGlyphList kFontUi28Glyphs;
extern const FontGlyphList kFontUi32Glyphs;
extern const FontGlyphList kFontUi40Glyphs;
extern const FontGlyphList kFontUi48Glyphs;
