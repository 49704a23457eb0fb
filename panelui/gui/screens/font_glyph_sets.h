// The Chinese glyph sets of the four interface fonts that show the screens' translated captions,
// and the glyph screen's label texts made of them. They are collected when the program is built
// (tool font_sets_gen): every built screen is set in each language by the language pass, and each
// font holds exactly the characters beyond ASCII that its labels show then, a few the builders'
// punctuation brings included, and every character of the text table (a page may put any of
// its texts into a caption at run time).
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

// The characters of each list in order, as UTF-8 (the 48 one ends as its label does).
extern const char kGlyphLabelText28[];
extern const char kGlyphLabelText32[];
extern const char kGlyphLabelText40[];
extern const char kGlyphLabelText48[];
