// Labels with fonts rendered by FreeType: sizes, wrapping, drawing, missing glyphs.
#include <gtest/gtest.h>

#include "platform/lvgl/testkit/lvgl_testkit.h"

namespace {

// Measures and draws labels with fonts that FreeType loads from font files on the machine. The
// fixture opens the Latin font before each test and destroys it afterwards, and the Chinese test
// opens its own. Size checks force a layout and read the label's width and height, while drawing
// checks run the harness and count painted pixels. The tests depend on both font files being
// installed at these paths.
const char kLatin[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kCjk[] = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

class LvText : public ::testing::Test {
  protected:
    // A failed fatal assertion here makes gtest skip the test body, so no test runs without its
    // font.
    void SetUp() override {
        latin = lv_ft_font_create(kLatin, 32, 32, 6);
        ASSERT_NE(latin, nullptr);
    }
    void TearDown() override { lv_ft_font_destroy(latin); }

    // Counts the pixels with any alpha at all. Both corners are included, so x 10 to 209 is 200
    // columns.
    int ink(lv_coord_t x1, lv_coord_t y1, lv_coord_t x2, lv_coord_t y2) const {
        int n = 0;
        for (lv_coord_t y = y1; y <= y2; ++y)
            for (lv_coord_t x = x1; x <= x2; ++x)
                if (hx.pixel(x, y) >> 24) ++n;
        return n;
    }

    lvgl_testkit::Harness hx{400, 200};
    lv_font_t* latin = nullptr;
};

TEST_F(LvText, MissingFontFileGivesNoFont) {
    EXPECT_EQ(lv_ft_font_create("/nonexistent/font.ttf", 16, 0, 0), nullptr);
}

TEST_F(LvText, LabelSizesToItsTextAndLineBreaks) {
    lv_obj_t* l = lv_label_create(lv_scr_act());
    lv_obj_set_style_text_font(l, latin, 0);
    lv_label_set_text(l, "AB");
    lv_obj_update_layout(l);
    lv_coord_t one_line_w = lv_obj_get_width(l);
    EXPECT_GT(one_line_w, 20);
    EXPECT_EQ(lv_obj_get_height(l), 32);
    lv_label_set_text(l, "AB\nAB");
    lv_obj_set_style_text_line_space(l, 4, 0);
    lv_obj_update_layout(l);
    EXPECT_EQ(lv_obj_get_width(l), one_line_w);
    // Two lines of 32 plus one gap of 4 make 68. The line space counts only between lines, not
    // after the last.
    EXPECT_EQ(lv_obj_get_height(l), 32 * 2 + 4);
    // Setting the label's own text again is safe (the text is copied first).
    lv_label_set_text(l, lv_label_get_text(l));
    EXPECT_STREQ(lv_label_get_text(l), "AB\nAB");
}

TEST_F(LvText, WrapModeBreaksAtTheLabelWidth) {
    lv_obj_t* l = lv_label_create(lv_scr_act());
    lv_obj_set_style_text_font(l, latin, 0);
    lv_obj_set_width(l, 120);
    lv_label_set_text(l, "one two three four");
    lv_obj_update_layout(l);
    // A lower bound, because the exact number of lines depends on the widths of the font's glyphs.
    EXPECT_GE(lv_obj_get_height(l), 3 * 32);
}

TEST_F(LvText, TextIsDrawnInItsColourAndClippedToTheLabel) {
    lv_obj_t* l = lv_label_create(lv_scr_act());
    lv_obj_set_style_text_font(l, latin, 0);
    lv_obj_set_style_text_color(l, lv_color_hex(0xFF0000), 0);
    lv_obj_set_pos(l, 10, 10);
    // The box covers x 10 to 209 and y 10 to 41, so any ink from y 42 down would come from the
    // hidden line.
    lv_obj_set_size(l, 200, 32);  // one line: the second is cut off
    lv_label_set_text(l, "Advanced\nHidden");
    hx.run(20);
    EXPECT_GT(ink(10, 10, 209, 41), 100);
    EXPECT_EQ(ink(0, 42, 399, 199), 0);
    // Glyph edges are blended and have other values, so it is enough to find one fully covered
    // pixel of the exact colour.
    bool red = false;
    for (lv_coord_t x = 10; x < 210 && !red; ++x)
        for (lv_coord_t y = 10; y < 42 && !red; ++y)
            red = hx.pixel(x, y) == 0xFFFF0000u;
    EXPECT_TRUE(red);
}

TEST_F(LvText, ChineseGlyphsRenderAndMissingOnesAreSkipped) {
    lv_font_t* cjk = lv_ft_font_create(kCjk, 32, 32, 6);
    ASSERT_NE(cjk, nullptr);
    lv_obj_t* l = lv_label_create(lv_scr_act());
    lv_obj_set_style_text_font(l, cjk, 0);
    lv_obj_set_style_text_color(l, lv_color_white(), 0);
    lv_label_set_text(l, "设置");
    hx.run(20);
    EXPECT_GT(ink(0, 0, 100, 40), 50);
    lv_obj_update_layout(l);
    // The width of the two known glyphs alone, against which the text with the extra code point is
    // compared.
    lv_coord_t w = lv_obj_get_width(l);
    // A code point the font lacks takes no room.
    lv_label_set_text(l, "设\xF3\xA0\x80\x80置");
    lv_obj_update_layout(l);
    EXPECT_EQ(lv_obj_get_width(l), w);
    // The label still uses this font, so it must be deleted before the font is destroyed.
    lv_obj_del(l);
    lv_ft_font_destroy(cjk);
}

TEST_F(LvText, KerningNarrowsPairsThatAskForIt) {
    lv_obj_t* l = lv_label_create(lv_scr_act());
    lv_obj_set_style_text_font(l, latin, 0);
    lv_label_set_text(l, "AVAV");
    lv_obj_update_layout(l);
    lv_coord_t plain = lv_obj_get_width(l);
    lv_ft_font_set_kerning(latin, true);
    lv_obj_invalidate(l);
    // The kerning switch acts on the font and knows nothing of the label. Setting the text again
    // makes the label measure itself anew.
    lv_label_set_text(l, "AVAV");
    lv_obj_update_layout(l);
    EXPECT_LT(lv_obj_get_width(l), plain);
}

TEST_F(LvText, ButtonLabelTakesTheButtonsFontAndCentres) {
    lv_obj_t* btn = lv_btn_create(lv_scr_act());
    lv_obj_set_size(btn, 300, 100);
    // The font is set on the button alone. The label inherits it, as its height of 32 shows below.
    lv_obj_set_style_text_font(btn, latin, 0);
    lv_obj_t* l = lv_label_create(btn);
    lv_label_set_text(l, "OK");
    lv_obj_align(l, LV_ALIGN_CENTER, 0, 0);
    lv_obj_update_layout(btn);
    EXPECT_EQ(lv_obj_get_height(l), 32);
    // The button starts at x = 0 and is 300 wide, so its centre is 150. The tolerance of 1 allows
    // for halving an odd width.
    EXPECT_NEAR(l->coords.x1 + lv_obj_get_width(l) / 2, 150, 1);
}

}  // namespace
