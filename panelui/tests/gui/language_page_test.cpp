// The language switch: captions of every screen 50 ms after a change, the audio tabs, the fonts of
// the four buttons, the list rows' padding, and a walk over every label in both languages.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/time_util.h"
#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_language.h"
#include "panelui/gui/pages/page_language_table.h"
#include "panelui/gui/screens/font_glyph_sets.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/glyph_labels.h"
#include "panelui/runtime/lang.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/screens_fixture.h"
#include "platform/testing/sandbox.h"

namespace {

// Milliseconds, moved by advance() and by nothing else here. It is not put back between tests, so
// time runs on from one test to the next and does not jump backwards.
uint64_t g_language_clock = 7000000;
uint64_t language_test_clock() {
    return g_language_clock;
}

// Every label below `obj`, in tree order.
void labels_below(lv_obj_t* obj, std::vector<lv_obj_t*>& out) {
    // all_labels() hands over each screen's object as it is, so a screen that gives a null one
    // simply adds no labels.
    if (!obj) return;
    // The object itself goes in before its children, so two walks over an unchanged tree give the
    // labels in the same order. The text comparisons rest on that.
    if (lv_obj_check_type(obj, &lv_label_class)) out.push_back(obj);
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(obj); ++i)
        labels_below(lv_obj_get_child(obj, static_cast<int32_t>(i)), out);
}

// Each test starts in English, on the test clock, with the captions still as the screens' builders
// wrote them: the first language pass has not run yet. The sandbox is a member, so it exists
// before the constructor body writes the card folder and outlives the destructor body, which still
// resets the language.
class LanguagePage : public ScreensTest {
  protected:
    testing_support::SandboxRoot root;  // the language is stored in UserPref.sav below it
    LanguagePage() {
        // The card's data folder: a language the card cannot take is not changed.
        root.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
        // Clock, timers and language are set before the GUI starts, so the timers armed at
        // start-up count on the test clock and none is left from an earlier test.
        set_test_clock(language_test_clock);
        soft_timer_table().clear();
        lang_set(0);
        start_gui(true);
    }
    ~LanguagePage() override {
        // Timers go first, so no pass armed by the finished test can fire later; then the
        // process-wide language and clock are given back to the next fixture.
        soft_timer_table().clear();
        lang_set(0);
        set_test_clock(nullptr);
    }
    // One jump and one timer run, not a run per millisecond: a timer that falls due anywhere
    // within the jump fires at its end, inside this call.
    void advance(uint32_t ms) {
        g_language_clock += ms;
        soft_timer_run();
    }
    // Sets the language and lets the pass run.
    void switch_to(int lang) {
        // Setting the language only arms the pass. Moving the clock by exactly the delay makes it
        // due, so the captions are rewritten when this returns.
        page_language_set(lang);
        advance(kLanguagePassDelayMs);
    }
    // Returns a copy, because LVGL hands out the label's own buffer, which the next pass replaces.
    std::string text(lv_obj_t* label) { return lv_label_get_text(label); }
    std::vector<std::string> home_captions() {
        std::vector<std::string> t;
        // The order is that of the expected Chinese list in the first test; change both together.
        for (lv_obj_t* l :
             {ui->home_menu_input_label, ui->home_menu_output_label, ui->home_menu_audio_label,
              ui->home_menu_views_label, ui->home_menu_effect_label, ui->home_menu_pip_label,
              ui->home_menu_key_label, ui->home_menu_settings_label, ui->home_menu_ptz_label})
            t.push_back(text(l));
        return t;
    }
    // Every label of every built screen, by screen and position in the tree.
    std::vector<lv_obj_t*> all_labels() {
        std::vector<lv_obj_t*> out;
        for (const ScreenInfo& s : screen_table())
            labels_below(screen_obj(ui, s), out);
        return out;
    }
    // Entry i belongs to label i of all_labels(), so two results compare label by label as long as
    // no label is created or deleted in between.
    std::vector<std::string> all_texts() {
        std::vector<std::string> t;
        for (lv_obj_t* l : all_labels())
            t.push_back(text(l));
        return t;
    }
};

TEST_F(LanguagePage, ChineseHomeCaptionsFiftyMillisecondsLater) {
    const std::vector<std::string> english = home_captions();
    // Called directly instead of through switch_to(), to see the state before the pass: the
    // setting, the stored record and the text lookup change at once, the captions do not.
    page_language_set(1);
    EXPECT_EQ(page_language_get(), 1);
    EXPECT_EQ(user_pref_record()->language, 1) << "stored in the user preferences";
    EXPECT_STREQ(lang_text(1), "输入") << "texts looked up from now on are Chinese";
    // One millisecond short of the delay; the single one added below makes the pass due.
    advance(kLanguagePassDelayMs - 1);
    EXPECT_EQ(home_captions(), english) << "the captions wait for the pass";
    advance(1);
    const std::vector<std::string> chinese = {"输入",   "输出", "音频", "场景", "特效",
                                              "画中画", "抠图", "设置", "PTZ"};
    EXPECT_EQ(home_captions(), chinese);
}

TEST_F(LanguagePage, EnglishPassWritesTheTableWording) {
    EXPECT_EQ(text(ui->home_menu_views_label), "VIEWS");
    EXPECT_EQ(text(ui->output_rate_low_btn_label), "Low (2Mbps)");
    // English is already set here, yet the pass must still run: choosing the current language
    // again is not skipped. That is how the builders' "VIEWS" becomes the table's "VIEW".
    switch_to(0);
    EXPECT_EQ(text(ui->home_menu_views_label), "VIEW");
    EXPECT_EQ(text(ui->views_title_label), "VIEW");
    const std::vector<std::string> presets = {"(2Mbps)Low",    "(4Mbps)Medium Low",
                                              "(6Mbps)Medium", "(8Mbps)Medium High",
                                              "(16Mbps)High",  "(32Mbps)Ultra"};
    // Both button lists run from low to ultra like the presets, since the loop pairs them by
    // index.
    const std::vector<lv_obj_t*> output = {
        ui->output_rate_low_btn_label,    ui->output_rate_medium_low_btn_label,
        ui->output_rate_medium_btn_label, ui->output_rate_medium_high_btn_label,
        ui->output_rate_high_btn_label,   ui->output_rate_ultra_btn_label};
    const std::vector<lv_obj_t*> record = {
        ui->record_config_rate_low_btn_label,    ui->record_config_rate_medium_low_btn_label,
        ui->record_config_rate_medium_btn_label, ui->record_config_rate_medium_high_btn_label,
        ui->record_config_rate_high_btn_label,   ui->record_config_rate_ultra_btn_label};
    for (size_t i = 0; i < presets.size(); ++i) {
        EXPECT_EQ(text(output[i]), presets[i]);
        EXPECT_EQ(text(record[i]), presets[i]);
    }
    // Indented rows lose their spaces and keep their place by padding.
    EXPECT_EQ(text(ui->setting_language_item_btn_label), "Language/语言");
    EXPECT_EQ(text(ui->input_background_graphic_btn_label), "Graphic");
    EXPECT_EQ(text(ui->output_disk_format_yes_btn_label), "Confirm");
    EXPECT_EQ(text(ui->output_disk_format_no_btn_label), "Cancel");
    EXPECT_EQ(text(ui->chroma_key_edge_label), "Color Spill") << "the slider sets the spill";
    EXPECT_EQ(text(ui->chroma_key_picker_btn_label), "Color Picker");
    EXPECT_EQ(text(ui->update_done_label),
              "New firmware updated!\nPlease restart the power button.");
}

TEST_F(LanguagePage, TwoChangesWithinTheDelayRunThePassOnceWithTheLaterLanguage) {
    // The pass prints a line each time it runs, so capturing from before the first change lets the
    // runs be counted.
    testing::internal::CaptureStdout();
    page_language_set(1);
    advance(30);
    page_language_set(0);
    // With a delay of 50 ms: Chinese is set at 0, English at 30, and this reaches 50, when the
    // first change alone would have been due. The pass now waits until 80, which the next step
    // reaches; the further second would show a second run.
    advance(kLanguagePassDelayMs - 30);
    EXPECT_EQ(text(ui->home_menu_views_label), "VIEWS") << "the second change re-armed the pass";
    advance(30);
    advance(1000);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(text(ui->home_menu_views_label), "VIEW") << "English, the later choice";
    const std::string mark = "----page_menu_switch_language_task----\r\n";
    size_t runs = 0;
    // Counts the printed lines; each search starts one character past the last hit, so the loop
    // moves on and ends at npos.
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1))
        ++runs;
    EXPECT_EQ(runs, 1u);
    EXPECT_EQ(user_pref_record()->language, 0);
}

TEST_F(LanguagePage, FourButtonsFollowTheLanguageWithTheirFonts) {
    struct Case {
        lv_obj_t* btn;
        const char* name;
        const lv_font_t* english;
    } cases[] = {
        {ui->input_foreground_btn, "foreground", &font_latin_24},
        {ui->input_background_btn, "background", &font_latin_24},
        {ui->audio_line_in_btn, "line in", &font_ui_32},
        {ui->audio_output_btn, "output", &font_ui_32},
    };
    // Two rounds, so that a font set for Chinese must also be taken back, and set again. The
    // English fonts differ between the pairs while Chinese uses one for the four.
    for (int lang : {1, 0, 1, 0}) {
        switch_to(lang);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in language " + std::to_string(lang));
            EXPECT_EQ(lv_obj_get_style_text_font(c.btn, LV_PART_MAIN),
                      lang == 1 ? &font_ui_40 : c.english);
        }
    }
}

TEST_F(LanguagePage, AudioTabsAndListRowPadding) {
    switch_to(1);
    // The tab bar is a button matrix, so its texts are not labels and need their own check. The
    // microphone has no follow tab: "off" is index 2 in the first bar but 1 in the second.
    lv_obj_t* in_tabs = lv_tabview_get_tab_btns(ui->audio_in_mode_tabview);
    lv_obj_t* mic_tabs = lv_tabview_get_tab_btns(ui->audio_mic_mode_tabview);
    EXPECT_STREQ(lv_btnmatrix_get_btn_text(in_tabs, 0), "混音");
    EXPECT_STREQ(lv_btnmatrix_get_btn_text(in_tabs, 1), "跟随");
    EXPECT_STREQ(lv_btnmatrix_get_btn_text(in_tabs, 2), "关闭");
    EXPECT_STREQ(lv_btnmatrix_get_btn_text(mic_tabs, 0), "混音");
    EXPECT_STREQ(lv_btnmatrix_get_btn_text(mic_tabs, 1), "关闭");
    switch_to(0);
    EXPECT_STREQ(lv_btnmatrix_get_btn_text(in_tabs, 1), "AFV");
    EXPECT_STREQ(lv_btnmatrix_get_btn_text(mic_tabs, 1), "OFF");

    size_t screens = 0, padded = 0;
    const LanguageScreen* table = language_screens(&screens);
    // Collected over the whole table before any row is checked, so a padded row is recognised
    // whichever screen's list rewrites its label.
    std::set<lv_obj_t*> retexted;
    for (size_t n = 0; n < screens; ++n)
        for (size_t i = 0; i < table[n].row_count; ++i)
            retexted.insert(ui->*table[n].rows[i].label);
    // The row counter sits in the loop header, so rows left by the continue below are counted too.
    for (size_t n = 0; n < screens; ++n)
        for (size_t i = 0; i < table[n].padded_count; ++i, ++padded) {
            lv_obj_t* btn = ui->*table[n].padded[i];
            ASSERT_NE(btn, nullptr);
            EXPECT_EQ(lv_obj_get_style_pad_left(btn, LV_PART_MAIN), kListRowPadLeft);
            // Format rows keep the texts their page writes; the others lose the indent.
            lv_obj_t* label = lv_obj_get_child(btn, 0);
            if (!retexted.count(label)) continue;
            // rfind from position 0 can match only at the start: an indented "  Graphic" gives 0
            // and fails, "Graphic" gives npos.
            EXPECT_NE(text(label).rfind("  ", 0), 0u) << text(label);
        }
    EXPECT_EQ(screens, 17u);
    // 55 rows. A padded list that lost its rows would pass the loop unnoticed; the fixed totals
    // catch it.
    EXPECT_EQ(padded, 6u + 1 + 1 + 14 + 2 + 2 + 15 + 12 + 2);
}

// Labels the pages write when they show them (with the text table's current language).
const std::set<std::string> kRunTimeLabels = {
    "output_disk_state_label",   "output_record_state_label", "output_custom_tag_label",
    "custom_format_title_label", "audio_effect_title_label",  "audio_effect_item_name_label",
};
// Labels the pass has no row for, so they keep the builders' English: the common header's
// PROGRAM, the media screen (never shown), "Mode" (模 is in no font), and two titles.
bool left_english(const std::string& name) {
    static const std::set<std::string> kNames = {
        "output_mode_title_label", "output_stream_mode_btn_label", "output_config_title_label",
        "audio_advanced_gain_title_label"};
    // A name is matched whole, by the prefix "media_", or by "_program_label" anywhere in it.
    return kNames.count(name) || name.rfind("media_", 0) == 0 ||
           name.find("_program_label") != std::string::npos;
}

TEST_F(LanguagePage, NoEnglishTableTextIsLeftInChineseAndEnglishComesBackExactly) {
    switch_to(0);  // as after the start-up pass
    const std::vector<std::string> english = all_texts();

    // English table texts whose Chinese differs.
    std::set<std::string> translatable;
    // A text worded alike in both languages is left out, as finding it on a label would not show
    // that the translation is missing.
    for (int id = 1; id < kLangTextCount; ++id)
        if (std::string(lang_text_in(id, 0)) != lang_text_in(id, 1))
            translatable.insert(lang_text_in(id, 0));
    // Names serve the exceptions and the failure message. A label missing from the widget tables
    // becomes "(unnamed)", which no exception matches, so it is reported.
    std::map<lv_obj_t*, std::string> names;
    for (const ScreenInfo& s : screen_table())
        for (size_t i = 0; i < s.widget_count; ++i)
            if (lv_obj_t* w = screen_widget(ui, s.widgets[i])) names[w] = s.widgets[i].name;

    switch_to(1);
    size_t labels = 0;
    for (lv_obj_t* l : all_labels()) {
        ++labels;
        // Trimmed because the table lookup is exact: a forgotten "  Graphic" would otherwise not
        // match "Graphic" and slip through.
        std::string t = text(l);
        // The builders' own wordings: trailing line breaks and spaces, leading indents.
        while (!t.empty() && (t.back() == '\n' || t.back() == ' '))
            t.pop_back();
        while (!t.empty() && t.front() == ' ')
            t.erase(0, 1);
        if (!translatable.count(t)) continue;
        const std::string name = names.count(l) ? names[l] : "(unnamed)";
        if (kRunTimeLabels.count(name) || left_english(name)) continue;
        ADD_FAILURE() << name << " still shows \"" << t << "\"";
    }
    // Keeps the test from passing on a walk that found few or no labels.
    EXPECT_GT(labels, 600u);

    switch_to(0);
    EXPECT_EQ(all_texts(), english);
}

// Characters beyond ASCII that labels (and the audio tab bars) show, by font.
using Shown = std::map<const lv_font_t*, std::set<uint32_t>>;
void note(Shown& shown, const lv_font_t* font, const char* text) {
    // Moves on by the byte length the decoder returns. "Language/语言" adds two characters; a null
    // text adds none.
    for (const char* p = text; p && *p;) {
        uint32_t c = 0;
        p += utf8_decode_char(p, &c);
        if (c > 0x7F) shown[font].insert(c);
    }
}
void shown_below(lv_obj_t* obj, Shown& shown) {
    if (!obj) return;
    if (lv_obj_check_type(obj, &lv_label_class))
        note(shown, lv_obj_get_style_text_font(obj, LV_PART_MAIN), lv_label_get_text(obj));
    // Reads the tab bars' texts, in the font of the items part, up to the first null one.
    if (lv_obj_check_type(obj, &lv_btnmatrix_class))
        for (uint16_t i = 0; const char* t = lv_btnmatrix_get_btn_text(obj, i); ++i)
            note(shown, lv_obj_get_style_text_font(obj, LV_PART_ITEMS), t);
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(obj); ++i)
        shown_below(lv_obj_get_child(obj, static_cast<int32_t>(i)), shown);
}

// Checks both directions: a character on display must be in its font, and a character in a caption
// font must be wanted by some text.
TEST_F(LanguagePage, FontsHoldExactlyWhatTheirLabelsShow) {
    Shown shown;
    const auto look = [&] {
        for (const ScreenInfo& s : screen_table())
            shown_below(screen_obj(ui, s), shown);
    };
    look();  // as built
    size_t run_time_count = 0;
    const LanguageRunTimeTexts* run_time = language_run_time_texts(&run_time_count);
    for (int lang : {1, 0}) {
        switch_to(lang);
        // Holds this language's characters alone, so a failure names the right language; the outer
        // set gathers those of both.
        Shown now;
        for (const ScreenInfo& s : screen_table())
            shown_below(screen_obj(ui, s), now);
        for (const auto& [font, codes] : now)
            for (uint32_t c : codes) {
                if (c == 0x6A21) continue;  // 模 of "Mode": in no font
                EXPECT_TRUE(gui::font_glyph_set_has(font, c))
                    << "U+" << std::hex << c << " in language " << lang;
            }
        look();
        // Texts that pages write later are not on the labels yet. They are looked up inside the
        // language loop, in the language and label font now in force; id 0 is passed over.
        for (size_t i = 0; i < run_time_count; ++i) {
            lv_obj_t* label = ui->*run_time[i].label;
            for (int id : run_time[i].text_ids)
                if (id) note(shown, lv_obj_get_style_text_font(label, LV_PART_MAIN), lang_text(id));
        }
    }
    // The glyph screen's four labels, each in its font (the screen is never built).
    note(shown, &font_ui_28, kGlyphLabelText28);
    note(shown, &font_ui_32, kGlyphLabelText32);
    note(shown, &font_ui_40, kGlyphLabelText40);
    note(shown, &font_ui_48, kGlyphLabelText48);
    // Every text of the table may be put into any caption by a page at run time: each caption font
    // holds all of them too.
    for (const lv_font_t* font : {&font_ui_28, &font_ui_32, &font_ui_40, &font_ui_48})
        for (int id = 0; id < kLangTextCount; ++id)
            for (int lang : {0, 1})
                note(shown, font, lang_text_in(id, lang));
    for (const lv_font_t* font : {&font_ui_28, &font_ui_32, &font_ui_40, &font_ui_48}) {
        size_t held = 0;
        for (uint32_t c = 0x80; c < 0x10000; ++c)
            if (!(c >= 0xF000 && c <= 0xF8FF) &&
                gui::font_glyph_set_has(font, c)) {  // symbols aside
                ++held;
                EXPECT_TRUE(shown[font].count(c)) << "U+" << std::hex << c << " shown by no label";
            }
        // Each held character was found among the shown ones, so equal counts make the sets equal:
        // 300 held against 301 shown means one is missing from the font.
        EXPECT_EQ(held, shown[font].size());
    }
}

// The separate language byte is only kept: no table language, no stored preference, no pass.
TEST_F(LanguagePage, SeparateLanguageValueChangesNothingElse) {
    const std::vector<std::string> english = home_captions();
    // 0x101 is 257; only its low byte, 1, is kept.
    page_language_value_set(0x101);
    EXPECT_EQ(page_language_value_get(), 1) << "one byte";
    EXPECT_EQ(page_language_get(), 0);
    EXPECT_EQ(user_pref_record()->language, 0);
    EXPECT_EQ(soft_timer_armed(page_menu_switch_language_task), 0);
    advance(kLanguagePassDelayMs);
    EXPECT_EQ(home_captions(), english);
    // Put back by hand, as the fixture's constructor and destructor do not set this value
    // themselves.
    page_language_value_set(0);
    EXPECT_EQ(page_language_value_get(), 0);
}

}  // namespace
