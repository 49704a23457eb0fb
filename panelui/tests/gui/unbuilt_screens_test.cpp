// The icon and glyph screens: never built by the start-up (fields null, flags cleared with the
// others), yet their builders make what the record names when called directly.
#include <algorithm>
#include <set>
#include <string>

#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/font_glyph_sets.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/tests/support/screens_fixture.h"

namespace {

using UnbuiltScreensTest = ScreensTest;

// The code points of a UTF-8 text (well-formed: the texts are ours).
std::u32string code_points(const std::string& s) {
    // Decoding keeps no error state: a stray continuation byte would be taken as the lead of a
    // two-byte sequence, and a text cut short would be read past its last byte, so callers must
    // pass complete UTF-8.
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        auto b = (unsigned char)s[i];
        // The lead byte alone tells the sequence length, and the same length moves i to the next
        // lead byte at the end of the loop.
        int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The mask drops the length bits of the lead byte. For "℃" (E2 84 83) n is 3, the mask is
        // 0x0F and c starts at 2; the two following bytes make it 0x84, then 0x2103.
        char32_t c = n == 1 ? b : (b & (0xFF >> (n + 1)));
        for (int k = 1; k < n; ++k)
            c = (c << 6) | ((unsigned char)s[i + k] & 0x3F);
        out.push_back(c);
        i += (size_t)n;
    }
    return out;
}

TEST_F(UnbuiltScreensTest, NullAfterStartUpWithTheirFlagsCleared) {
    start_gui();
    // Running on after the start gives deferred work time to happen, so a screen built late would
    // be caught too.
    hx.run(3500);
    for (const char* prefix : {"icons", "glyphs"}) {
        const ScreenInfo& s = *screen_find(prefix);
        EXPECT_EQ(screen_obj(ui, s), nullptr) << prefix;
        EXPECT_FALSE(screen_deleted_flag(ui, s)) << prefix;
        for (size_t i = 0; i < s.widget_count; ++i)
            EXPECT_EQ(screen_widget(ui, s.widgets[i]), nullptr) << s.widgets[i].name;
    }
    // The counts also guard the loop above, which would pass without checking anything if a record
    // listed no widgets.
    EXPECT_EQ(screen_find("icons")->widget_count, 59u);
    EXPECT_EQ(screen_find("glyphs")->widget_count, 5u);
}

TEST_F(UnbuiltScreensTest, IconBuilderMakesEveryPictureAtItsPlace) {
    // The builder is called without start_gui(), so whatever is found below comes from this one
    // call.
    setup_screen_icons(ui);
    const ScreenInfo& s = *screen_find("icons");
    for (size_t i = 0; i < s.widget_count; ++i) {
        lv_obj_t* obj = screen_widget(ui, s.widgets[i]);
        ASSERT_NE(obj, nullptr) << s.widgets[i].name;
        // A picture may sit on the screen itself or inside one container on it; deeper nesting
        // fails.
        EXPECT_EQ(lv_obj_get_parent(obj) == ui->icons_scr ||
                      lv_obj_get_parent(lv_obj_get_parent(obj)) == ui->icons_scr,
                  true);
    }
    EXPECT_EQ(lv_imgbtn_get_src_middle(ui->icons_badge_17_imgbtn, LV_IMGBTN_STATE_RELEASED),
              &img_badge_17);
    // Only the released state is expected to have a picture, so the pressed state must answer null
    // rather than repeat it.
    EXPECT_EQ(lv_imgbtn_get_src_middle(ui->icons_badge_17_imgbtn, LV_IMGBTN_STATE_PRESSED),
              nullptr);
    EXPECT_TRUE(lv_obj_has_flag(ui->icons_view_9_imgbtn, LV_OBJ_FLAG_CHECKABLE));
    EXPECT_EQ(lv_obj_get_x(ui->icons_view_9_imgbtn), 1135);
    EXPECT_EQ(lv_obj_get_width(ui->icons_usb_img), 200);
    EXPECT_TRUE(lv_obj_has_flag(ui->icons_record_grey_img, LV_OBJ_FLAG_CLICKABLE));
    EXPECT_EQ(lv_img_get_src(ui->icons_letter_a_img), &img_icons_letter_a);
    EXPECT_TRUE(lvgl_testkit::event_callbacks(ui->icons_badge_1_imgbtn).empty()) << "no binder";
}

TEST_F(UnbuiltScreensTest, GlyphLabelsShowOnlyWhatTheirFontsHold) {
    setup_screen_glyphs(ui);
    struct Case {
        lv_obj_t* label;
        const lv_font_t* font;
    } cases[] = {{ui->glyphs_size28_label, &font_ui_28},
                 {ui->glyphs_size32_label, &font_ui_32},
                 {ui->glyphs_size40_label, &font_ui_40},
                 {ui->glyphs_size48_label, &font_ui_48}};
    // Each label is tied to its own font first, because the glyph check means nothing if the label
    // is drawn with another one. Line breaks are skipped as they need no glyph.
    for (const Case& c : cases) {
        EXPECT_EQ(lv_obj_get_style_text_font(c.label, LV_PART_MAIN), c.font);
        for (char32_t ch : code_points(lv_label_get_text(c.label)))
            if (ch != '\n') {
                EXPECT_TRUE(gui::font_glyph_set_has(c.font, ch)) << (uint32_t)ch;
            }
    }
    // What each label shows: its ideographs (all, distinct), its other characters, how it begins.
    struct Shown {
        // ideographs counts repeats and distinct does not: the size-28 text has 17 characters but
        // shows two of them twice, which leaves 15.
        lv_obj_t* label;
        size_t ideographs, distinct;
        std::u32string others;
        const char* begins;
    } shown[] = {
        {ui->glyphs_size28_label, 17, 15, U"", "输入输出音频场景特效画中画设置抠图"},
        {ui->glyphs_size32_label, 122, 97, U"", "端口已被占用取消确认"},
        {ui->glyphs_size40_label, 284, 198, U"", "背景前景编解码"},
        {ui->glyphs_size48_label, 259, 160, U"!!!!！\n", "输入输出音频场景特效画中画设置"},
    };
    // Filled by all four labels and read only after the loop, where the text table is checked
    // against it.
    std::set<char32_t> together;
    for (const Shown& c : shown) {
        const std::string text = lv_label_get_text(c.label);
        SCOPED_TRACE(c.begins);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(text.rfind(c.begins, 0), 0u);
        size_t ideographs = 0;
        std::set<char32_t> distinct;
        std::u32string others;
        for (char32_t ch : code_points(text)) {
            // This is the CJK Unified Ideographs block. Full-width punctuation such as "！"
            // (U+FF01) lies outside it and is counted among the others.
            if (ch >= 0x4E00 && ch <= 0x9FFF) {
                ++ideographs;
                distinct.insert(ch);
                together.insert(ch);
            } else {
                others += ch;
            }
        }
        EXPECT_EQ(ideographs, c.ideographs);
        EXPECT_EQ(distinct.size(), c.distinct);
        // Sorting both sides makes the comparison ignore order but not repeats: four "!" must be
        // matched by exactly four.
        std::sort(others.begin(), others.end());
        std::u32string want = c.others;
        std::sort(want.begin(), want.end());
        EXPECT_TRUE(others == want);
    }
    EXPECT_EQ(std::string(lv_label_get_text(ui->glyphs_size28_label)),
              "输入输出音频场景特效画中画设置抠图");
    std::string last48 = lv_label_get_text(ui->glyphs_size48_label);
    // The size-48 label's other characters hold a single line break, so this also proves that it
    // stands at the end and nowhere else.
    EXPECT_EQ(last48.back(), '\n');
    // Together the labels show every ideograph of the text table, in both languages.
    for (int id = 0; id < kLangTextCount; ++id)
        for (char32_t ch : code_points(lang_text_in(id, 1)))
            if (ch >= 0x4E00 && ch <= 0x9FFF) {
                // A character passes if any one of the labels shows it; this does not say that
                // every font size has it.
                EXPECT_TRUE(together.count(ch))
                    << "text " << id << " U+" << std::hex << static_cast<uint32_t>(ch);
            }
    EXPECT_STREQ(lv_label_get_text(ui->glyphs_celsius_label), "℃");
    // 0x2103 is the sign held by the label above: a label keeps its text whether or not a glyph
    // exists for it.
    EXPECT_FALSE(gui::font_glyph_set_has(&font_ui_40, 0x2103)) << "no font holds the Celsius sign";
}

}  // namespace
