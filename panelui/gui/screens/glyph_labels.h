// The glyph screen's label texts (see glyph_labels.cpp).
#pragma once

extern const char kGlyphLabelText28[];
extern const char kGlyphLabelText32[];
extern const char kGlyphLabelText40[];
extern const char kGlyphLabelText48[];
