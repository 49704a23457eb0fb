/*
 * Checks the panel's fonts against tables of expected values: vertical metrics, the letters each
 * font holds, kerning, and the pixels a label really draws. Lookups go through LVGL's own font
 * functions, and the presence table also asks gui::font_glyph_set_has, so both answers have to
 * agree. Texts are split into code points by decode before their letters are looked up. The two
 * rendering cases go through inked_pixels, which sets up its own LVGL harness on each call; the
 * others read the font data without drawing.
 */
#include <gtest/gtest.h>

#include <string>

#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/screens/fonts.h"
#include "platform/lvgl/testkit/lvgl_testkit.h"

namespace {

bool has_glyph(const lv_font_t* font, uint32_t letter) {
    lv_font_glyph_dsc_t d;
    // The last argument is the following letter; 0 means there is none, so kerning plays no part
    // in the answer.
    return lv_font_get_glyph_dsc(font, &d, letter, 0);
}

// Decodes UTF-8 (well-formed input only: the texts below are ours).
std::u32string decode(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        // Without the unsigned cast, a lead byte such as 0xE8 could be negative where char is
        // signed and would pass for ASCII in the next test.
        auto b = (unsigned char)s[i];
        // The lead byte alone decides the length, which is why the text must be well formed: a
        // stray continuation byte (0x80 to 0xBF) would be taken for the start of a two-byte
        // letter.
        int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The mask strips the length bits of the lead byte. For 输, bytes E8 BE 93, n is 3 and the
        // mask 0x0F leaves 8; the loop then makes 0x23E and finally 0x8F93.
        char32_t c = n == 1 ? b : (b & (0xFF >> (n + 1)));
        for (int k = 1; k < n; ++k)
            c = (c << 6) | ((unsigned char)s[i + k] & 0x3F);
        out.push_back(c);
        i += n;
    }
    return out;
}

TEST(GuiFonts, FaceFilesAreInstalled) {
    // An empty list passes; otherwise each missing file gets its own failure, as ADD_FAILURE does
    // not end the test.
    for (const std::string& m : gui::missing_font_files())
        ADD_FAILURE() << "missing " << m;
}

struct Metrics {
    const lv_font_t* font;
    const char* name;
    // base_line is counted up from the bottom of the line: font_ui_16, with 16 and 3, has 13
    // pixels above its baseline.
    lv_coord_t line_height, base_line;
    // The position is relative to the baseline, and a negative value puts the underline below it.
    int8_t underline_position, underline_thickness;
};

// Fonts of equal line height need not share a baseline: font_ui_48 has 8 and font_latin_48 has 6,
// so swapping one for the other moves the text vertically.
TEST(GuiFonts, LineHeightBaseLineAndUnderline) {
    const Metrics cases[] = {
        {&font_ui_12, "font_ui_12", 12, 2, -1, 1},
        {&font_ui_16, "font_ui_16", 16, 3, -1, 1},
        {&font_latin_18, "font_latin_18", 18, 3, -1, 1},
        {&font_latin_24, "font_latin_24", 24, 4, -2, 1},
        {&font_ui_28, "font_ui_28", 28, 5, -2, 1},
        {&font_ui_32, "font_ui_32", 32, 6, -2, 2},
        {&font_ui_40, "font_ui_40", 40, 7, -3, 2},
        {&font_ui_48, "font_ui_48", 48, 8, -4, 2},
        {&font_latin_64, "font_latin_64", 64, 11, -5, 3},
        {&font_latin_12, "font_latin_12", 12, 2, -1, 1},
        {&font_latin_16, "font_latin_16", 16, 2, -1, 1},
        {&font_latin_48, "font_latin_48", 48, 6, -4, 2},
    };
    for (const Metrics& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.line_height, lv_font_get_line_height(c.font));
        EXPECT_EQ(c.base_line, c.font->base_line);
        EXPECT_EQ(c.underline_position, c.font->underline_position);
        EXPECT_EQ(c.underline_thickness, c.font->underline_thickness);
        EXPECT_EQ(0, c.font->subpx);
        // LVGL looks for a missing letter in the fallback font, so with one set the checks for
        // absent letters could be answered by another font.
        EXPECT_EQ(nullptr, c.font->fallback);
    }
}

struct Presence {
    const lv_font_t* font;
    const char* name;
    uint32_t letter;
    bool present;
};

TEST(GuiFonts, GlyphSetsHoldTheirExtrasAndNothingElse) {
    const Presence cases[] = {
        // Plain ASCII and a symbol (ok mark) everywhere.
        {&font_ui_12, "font_ui_12", 'A', true},
        {&font_latin_64, "font_latin_64", '~', true},
        {&font_ui_12, "font_ui_12", 0xF00C, true},
        {&font_latin_48, "font_latin_48", 0xF00C, true},
        {&font_ui_48, "font_ui_48", 0xF011, true},
        // The comma only where the font keeps it.
        {&font_ui_16, "font_ui_16", ',', true},
        {&font_ui_40, "font_ui_40", ',', true},
        {&font_ui_12, "font_ui_12", ',', false},
        {&font_ui_32, "font_ui_32", ',', false},
        {&font_latin_48, "font_latin_48", ',', false},
        // Degree sign only in the big Latin font.
        {&font_latin_48, "font_latin_48", 0x00B0, true},
        {&font_latin_64, "font_latin_64", 0x00B0, false},
        // Ellipsis and full-width punctuation.
        {&font_ui_16, "font_ui_16", 0x2026, true},
        {&font_ui_48, "font_ui_48", 0x2026, true},
        {&font_ui_40, "font_ui_40", 0x2026, true},  // a table text
        {&font_ui_16, "font_ui_16", 0xFF1F, true},
        {&font_ui_40, "font_ui_40", 0xFF1F, true},
        {&font_ui_48, "font_ui_48", 0xFF1F, true},
        {&font_ui_32, "font_ui_32", 0xFF1F, false},
        {&font_ui_48, "font_ui_48", 0xFF01, true},
        {&font_ui_40, "font_ui_40", 0xFF01, false},
        // Chinese: 输 of the menu words (a table text: in every caption font), 简 of the language
        // name, 模 in none.
        {&font_ui_28, "font_ui_28", 0x8F93, true},
        {&font_ui_32, "font_ui_32", 0x8F93, true},
        {&font_ui_40, "font_ui_40", 0x8F93, true},
        {&font_ui_12, "font_ui_12", 0x8F93, false},
        {&font_latin_24, "font_latin_24", 0x8F93, false},
        {&font_ui_12, "font_ui_12", 0x7B80, true},
        {&font_ui_16, "font_ui_16", 0x7B80, true},
        {&font_ui_28, "font_ui_28", 0x7B80, false},
        {&font_ui_48, "font_ui_48", 0x6A21, false},
        // Outside every set: Latin-1 letters, the Celsius sign, private use past the symbols.
        {&font_ui_48, "font_ui_48", 0x00E9, false},
        {&font_ui_40, "font_ui_40", 0x2103, false},
        {&font_ui_32, "font_ui_32", 0xF8FF, false},
    };
    for (const Presence& c : cases) {
        // The code is printed in decimal despite the U+ prefix: 0x8F93 shows up as U+36755.
        SCOPED_TRACE(std::string(c.name) + " U+" + std::to_string(c.letter));
        EXPECT_EQ(c.present, has_glyph(c.font, c.letter));
        EXPECT_EQ(c.present, gui::font_glyph_set_has(c.font, c.letter));
        // Metrics and bitmap are fetched by separate calls, and drawing a letter needs both, so
        // they must agree on absence as well.
        EXPECT_EQ(c.present, lv_font_get_glyph_bitmap(c.font, c.letter) != nullptr);
    }
}

TEST(GuiFonts, ChineseTextsHaveEveryGlyphInTheirFonts) {
    struct Text {
        const lv_font_t* font;
        const char* name;
        const char* text;
    };
    const Text cases[] = {
        {&font_ui_12, "font_ui_12", "简体中文"},
        {&font_ui_16, "font_ui_16", "简体中文…？"},
        {&font_ui_28, "font_ui_28", "输入输出音频场景特效画中画设置抠图"},
        {&font_ui_32, "font_ui_32", "摇杆微调 (8Mbps)中高 已用 请稍候!正在保存..."},
        {&font_ui_40, "font_ui_40", "  简体中文 Language/语言 测试画面 分辨率 确认格式化U盘?？"},
        {&font_ui_48, "font_ui_48", "新固件已更新!请重启设备生效！速度…？"},
        {&font_ui_48, "font_ui_48", "正在升级...请等待几分钟 正在录制!请先停止。"},
    };
    for (const Text& c : cases) {
        for (char32_t ch : decode(c.text)) {
            SCOPED_TRACE(std::string(c.name) + " U+" + std::to_string((uint32_t)ch));
            lv_font_glyph_dsc_t d;
            // A missing letter ends the whole test here, since d holds nothing worth checking; the
            // remaining letters and texts are then not looked at.
            ASSERT_TRUE(lv_font_get_glyph_dsc(c.font, &d, ch, 0));
            EXPECT_EQ(4, d.bpp);
            // ASCII is exempt because a space has no ink. A Chinese letter with an empty box would
            // be found and yet stay invisible.
            if (ch > 0x7F) {
                EXPECT_GT(d.box_w * d.box_h, 0);
            }
        }
    }
}

TEST(GuiFonts, EveryTableTextHasItsGlyphsInEveryCaptionFont) {
    struct Font {
        const lv_font_t* font;
        const char* name;
    } fonts[] = {{&font_ui_28, "font_ui_28"},
                 {&font_ui_32, "font_ui_32"},
                 {&font_ui_40, "font_ui_40"},
                 {&font_ui_48, "font_ui_48"}};
    for (const Font& f : fonts) {
        // Gaps are gathered into one string so that a single run lists them all for a font. Text
        // 12 in language 1 lacking 输 would add " 12/1:U+36755".
        std::string missing;
        // Codes below 0x20, line breaks among them, are passed over because they need no glyph.
        for (int id = 0; id < kLangTextCount; ++id)
            for (int lang : {0, 1})
                for (char32_t ch : decode(lang_text_in(id, lang)))
                    if (ch >= 0x20 && ch != '\n' && !has_glyph(f.font, ch))
                        missing += " " + std::to_string(id) + "/" + std::to_string(lang) + ":U+" +
                                   std::to_string(static_cast<uint32_t>(ch));
        EXPECT_EQ(missing, "") << f.name << " lacks glyphs of (text/language:code)";
    }
}

// Small sizes round most pair adjustments to whole pixels of 0, so the big fonts show it.
TEST(GuiFonts, KerningOnlyInTheKernedLatinFonts) {
    struct Kern {
        const lv_font_t* font;
        const char* name;
        bool kerned;
    };
    const Kern cases[] = {
        {&font_latin_48, "font_latin_48", true},
        {&font_ui_48, "font_ui_48", false},
        {&font_latin_64, "font_latin_64", false},
    };
    for (const Kern& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t alone = lv_font_get_glyph_width(c.font, 'A', 0);
        // A before V is a classic kerning pair: a kerned font returns a smaller advance here than
        // for the A alone, an unkerned one the same.
        uint16_t paired = lv_font_get_glyph_width(c.font, 'A', 'V');
        if (c.kerned)
            EXPECT_LT(paired, alone);
        else
            EXPECT_EQ(paired, alone);
    }
    // A pair with a letter outside the set is not kerned.
    EXPECT_EQ(lv_font_get_glyph_width(&font_latin_48, 'T', 0),
              lv_font_get_glyph_width(&font_latin_48, 'T', ','));
}

TEST(GuiFonts, ForeignFontsAreNotOurs) {
    EXPECT_FALSE(gui::font_glyph_set_has(nullptr, 'A'));
    // The copy still points to font_ui_32's glyph data but has its own address and no lookup
    // function, so sharing that data must not be enough to be recognised.
    lv_font_t other = font_ui_32;
    other.get_glyph_dsc = nullptr;
    EXPECT_FALSE(gui::font_glyph_set_has(&other, 'A'));
}

// The ink a one-line label leaves inside its own box.
int inked_pixels(const lv_font_t* font, const char* text) {
    lvgl_testkit::Harness hx(400, 120);
    lv_obj_t* scr = lv_obj_create(nullptr);
    lv_obj_t* label = lv_label_create(scr);
    lv_obj_set_style_text_font(label, font, 0);
    // Pure white is what the count below looks for, so the two must change together.
    lv_obj_set_style_text_color(label, lv_color_hex(0xFFFFFF), 0);
    lv_obj_set_pos(label, 10, 10);
    lv_label_set_text(label, text);
    lv_disp_load_scr(scr);
    hx.run(50);
    int inked = 0;
    // A pixel counts when its alpha is not zero and its colour is exactly white: 0xFFFFFFFF
    // counts, 0xFFC0C0C0 and 0x00FFFFFF do not. Edge pixels blended with another colour are thus
    // left out.
    for (lv_coord_t y = 0; y < hx.height(); ++y)
        for (lv_coord_t x = 0; x < hx.width(); ++x)
            if ((hx.pixel(x, y) >> 24) != 0 && (hx.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) ++inked;
    return inked;
}

TEST(GuiFonts, ChineseLabelRendersGlyphPixels) {
    // The limit of 50 is a loose lower bound that tells drawn strokes from a blank label without
    // fixing the exact shapes.
    EXPECT_GT(inked_pixels(&font_ui_32, "设置"), 50);
    EXPECT_GT(inked_pixels(&font_ui_28, "输入"), 50);
}

TEST(GuiFonts, LettersOutsideTheSetAreSkipped) {
    // Zero also rules out a placeholder box, which LVGL can draw in the text colour for an unknown
    // letter.
    EXPECT_EQ(0, inked_pixels(&font_ui_12, ","));
    EXPECT_EQ(0, inked_pixels(&font_latin_24, "设置"));
    // The full stop is in the same font as the comma above, so its ink shows that the zero there
    // comes from the missing letter and not from a display that draws nothing.
    EXPECT_GT(inked_pixels(&font_ui_12, "."), 0);
}

}  // namespace
