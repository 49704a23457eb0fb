// Text layout shared by the widgets that show text: UTF-8, line breaks and word wrapping.
#pragma once

#include <cstdint>
#include <vector>

#include "lvgl.h"

namespace lvgl_core {

// Decodes one code point at `*i` and advances past it; malformed bytes count as one U+FFFD.
uint32_t utf8_next(const char* txt, uint32_t* i);

struct TextLine {
    uint32_t start;  // byte offset
    uint32_t len;    // bytes, without the line break
    int32_t width;   // pixels
};

// Splits the text into lines: at "\n", and (when max_width is not LV_COORD_MAX) before a word
// that would run past max_width; a word longer than the line is cut between letters.
std::vector<TextLine> text_lines(const char* txt, const lv_font_t* font, lv_coord_t letter_space,
                                 lv_coord_t max_width);

int32_t text_width(const char* txt, uint32_t len, const lv_font_t* font, lv_coord_t letter_space);

}  // namespace lvgl_core
