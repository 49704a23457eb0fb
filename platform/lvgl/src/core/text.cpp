/*
 * Turns UTF-8 text into measured lines. text_lines cuts the text into paragraphs at line breaks
 * and wraps each one by measuring ever longer prefixes with text_width, which in turn decodes
 * letters through utf8_next. Offsets and lengths are in bytes throughout, widths in pixels, and no
 * state is kept between calls.
 */
#include "core/text.h"

#include <cstring>

namespace lvgl_core {

uint32_t utf8_next(const char* txt, uint32_t* i) {
    const auto* s = reinterpret_cast<const unsigned char*>(txt);
    unsigned char c = s[*i];
    if (c < 0x80) {
        (*i)++;
        return c;
    }
    // n is the number of continuation bytes, and 0x3F >> n masks the payload of the lead byte. For
    // C3 A9, n is 1 and the result is (3 << 6) | 0x29 = 0xE9.
    int n = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (n < 0) {
        (*i)++;
        return 0xFFFD;
    }
    uint32_t cp = c & (0x3F >> n);
    for (int k = 1; k <= n; ++k) {
        unsigned char cc = s[*i + k];
        // A terminating zero fails this test too, so a sequence cut off by the end of the string
        // is not read beyond it. Only the lead byte is skipped; the next call decodes the rest
        // afresh.
        if ((cc & 0xC0) != 0x80) {
            (*i)++;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    *i += (uint32_t)n + 1;
    return cp;
}

int32_t text_width(const char* txt, uint32_t len, const lv_font_t* font, lv_coord_t letter_space) {
    if (!font || len == 0) return 0;
    int32_t w = 0;
    uint32_t i = 0;
    bool any = false;
    while (i < len) {
        uint32_t cp = utf8_next(txt, &i);
        uint32_t j = i;
        uint32_t next = j < len ? utf8_next(txt, &j) : 0;
        lv_font_glyph_dsc_t d;
        if (!lv_font_get_glyph_dsc(font, &d, cp, next)) continue;  // missing glyphs are skipped
        w += d.adv_w + letter_space;
        any = true;
    }
    // Spacing goes between glyphs only: two 10 px glyphs with spacing 2 add up to 24, less the
    // last 2, giving 22.
    return any ? w - letter_space : 0;
}

std::vector<TextLine> text_lines(const char* txt, const lv_font_t* font, lv_coord_t letter_space,
                                 lv_coord_t max_width) {
    std::vector<TextLine> lines;
    if (!txt) txt = "";
    uint32_t total = (uint32_t)strlen(txt);
    uint32_t pos = 0;
    bool wrap = max_width != LV_COORD_MAX && max_width > 0;
    for (;;) {
        uint32_t end = pos;
        while (end < total && txt[end] != '\n')
            ++end;
        // [pos, end) is one paragraph
        uint32_t line_start = pos;
        while (true) {
            uint32_t para_len = end - line_start;
            int32_t w = text_width(txt + line_start, para_len, font, letter_space);
            if (!wrap || w <= max_width) {
                lines.push_back({line_start, para_len, w});
                break;
            }
            // Take as many letters as fit; prefer to break after the last space among them.
            uint32_t i = line_start, fit_end = line_start, last_space = 0;
            while (i < end) {
                uint32_t next = i;
                uint32_t cp = utf8_next(txt, &next);
                if (text_width(txt + line_start, next - line_start, font, letter_space) > max_width)
                    break;
                if (cp == ' ') last_space = next;
                fit_end = next;
                i = next;
            }
            if (fit_end == line_start) {  // not even one letter fits: take one anyway
                uint32_t next = line_start;
                utf8_next(txt, &next);
                fit_end = next;
            }
            // For "ab cd" with room for "ab c", the break is at 3: the line shows "ab" without its
            // space and the next starts at "cd".
            uint32_t brk = last_space > line_start ? last_space : fit_end;
            uint32_t len = brk - line_start;
            uint32_t shown = len;
            while (shown > 0 && txt[line_start + shown - 1] == ' ')
                --shown;
            lines.push_back(
                {line_start, shown, text_width(txt + line_start, shown, font, letter_space)});
            line_start = brk;
            // Without this, a paragraph used up by the forced single letter would gain an extra
            // empty line.
            if (line_start >= end) break;
        }
        // Text ending in a line break still yields a final empty line, and empty text yields one
        // line.
        if (end >= total) break;
        pos = end + 1;
    }
    return lines;
}

}  // namespace lvgl_core
