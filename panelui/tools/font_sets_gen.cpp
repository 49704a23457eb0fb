// font_sets_gen OUT.cpp: the glyph sets of font_ui_28/32/40/48, collected at build time.
//
// Builds the 21 start-up screens headless as the GUI start does, then looks at every label (and
// the tab bars' texts) of every screen as built, after the language pass in Chinese and after it
// in English, and notes each character beyond ASCII by the font it is shown in, with the texts the
// pages write into their labels while shown (page_language_table.h). The few characters
// the glyph screen shows beyond the labels (its full-width exclamation mark) are added. Writes the
// sorted sets and the glyph screen's label texts as C++ (see gui/screens/font_glyph_sets.h).
// Every text of the language table goes into all four sets as well, so a page may put any table
// text into any caption label.
// Nothing is stored: the language is set in memory only.
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_language.h"
#include "panelui/gui/pages/page_language_table.h"
#include "panelui/gui/screens/font_glyph_sets.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/gui/screens/screen_table.h"
#include "panelui/runtime/lang.h"
#include "platform/lvgl/testkit/lvgl_testkit.h"

// While collecting, the fonts hold no Chinese: the texts are read, never drawn.
const FontGlyphList kFontUi28Glyphs{nullptr, 0};
const FontGlyphList kFontUi32Glyphs{nullptr, 0};
const FontGlyphList kFontUi40Glyphs{nullptr, 0};
const FontGlyphList kFontUi48Glyphs{nullptr, 0};
const char kGlyphLabelText28[] = "";
const char kGlyphLabelText32[] = "";
const char kGlyphLabelText40[] = "";
const char kGlyphLabelText48[] = "";

namespace {

struct Target {
    const lv_font_t* font;
    const char* list;
    const char* label;
    std::set<uint32_t> codes;
};

Target g_targets[] = {
    {&font_ui_28, "kFontUi28Glyphs", "kGlyphLabelText28", {}},
    {&font_ui_32, "kFontUi32Glyphs", "kGlyphLabelText32", {}},
    {&font_ui_40, "kFontUi40Glyphs", "kGlyphLabelText40", {}},
    {&font_ui_48, "kFontUi48Glyphs", "kGlyphLabelText48", {}},
};

void note(const lv_font_t* font, const char* text) {
    if (!text) return;
    for (Target& t : g_targets) {
        if (t.font != font) continue;
        for (const char* p = text; *p;) {
            uint32_t c = 0;
            p += utf8_decode_char(p, &c);
            if (c > 0x7F) t.codes.insert(c);
        }
    }
}

void collect(lv_obj_t* obj) {
    if (!obj) return;
    if (lv_obj_check_type(obj, &lv_label_class))
        note(lv_obj_get_style_text_font(obj, LV_PART_MAIN), lv_label_get_text(obj));
    if (lv_obj_check_type(obj, &lv_btnmatrix_class)) {
        const lv_font_t* font = lv_obj_get_style_text_font(obj, LV_PART_ITEMS);
        for (uint16_t i = 0; const char* t = lv_btnmatrix_get_btn_text(obj, i); ++i)
            note(font, t);
    }
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(obj); ++i)
        collect(lv_obj_get_child(obj, static_cast<int32_t>(i)));
}

void collect_all() {
    for (const ScreenInfo& s : screen_table())
        collect(screen_obj(&g_screen_set, s));
}

std::string utf8(uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: font_sets_gen OUT.cpp\n");
        return 2;
    }
    {
        lvgl_testkit::Harness hx(1920, 1080);
        gui_setup(&g_screen_set);
        create_all_screens(&g_screen_set);
        collect_all();
        size_t count = 0;
        const LanguageRunTimeTexts* run_time = language_run_time_texts(&count);
        for (int lang : {1, 0}) {
            lang_set(lang);
            page_menu_switch_language_task();
            collect_all();
            for (size_t i = 0; i < count; ++i) {
                lv_obj_t* label = g_screen_set.*run_time[i].label;
                if (!label) continue;
                const lv_font_t* font = lv_obj_get_style_text_font(label, LV_PART_MAIN);
                for (int id : run_time[i].text_ids)
                    if (id) note(font, lang_text(id));
            }
        }
    }
    // Pages write table texts into caption labels of every size (tips, update states, units,
    // colour names), not all of them reachable from a built screen: every caption font holds
    // every character of the whole table in both languages.
    for (Target& t : g_targets)
        for (int id = 0; id < kLangTextCount; ++id)
            for (int lang : {0, 1})
                note(t.font, lang_text_in(id, lang));
    g_targets[3].codes.insert(0xFF01);  // the 48 glyph label's full-width exclamation mark

    std::string out =
        "// Generated by font_sets_gen from the screens and the language pass; do not edit.\n"
        "#include \"panelui/gui/screens/font_glyph_sets.h\"\n\nnamespace {\n";
    for (size_t n = 0; n < std::size(g_targets); ++n) {
        out += "constexpr uint32_t kCodes" + std::to_string(n) + "[] = {";
        for (uint32_t c : g_targets[n].codes) {
            char item[16];
            std::snprintf(item, sizeof item, "0x%04X, ", c);
            out += item;
        }
        if (g_targets[n].codes.empty()) out += "0";  // an array needs an element
        out += "};\n";
    }
    out += "}  // namespace\n\n";
    for (size_t n = 0; n < std::size(g_targets); ++n) {
        const Target& t = g_targets[n];
        out += "const FontGlyphList " + std::string(t.list) + "{kCodes" + std::to_string(n) + ", " +
               std::to_string(t.codes.size()) + "};\n";
        std::string text;
        for (uint32_t c : t.codes)
            text += utf8(c);
        if (n == 3) text += "!!!!\\n";
        out += "const char " + std::string(t.label) + "[] = \"" + text + "\";\n";
    }
    std::ofstream f(argv[1], std::ios::binary | std::ios::trunc);
    f << out;
    if (!f) {
        std::fprintf(stderr, "font_sets_gen: cannot write %s\n", argv[1]);
        return 1;
    }
    for (const Target& t : g_targets)
        std::fprintf(stderr, "font_sets_gen: %s holds %zu characters\n", t.list, t.codes.size());
    return 0;
}
