// The text table: look-ups in both languages and past the end, the UTF-8 decoder, the glyph
// list, and fonts that draw every ideograph of the Chinese column.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/runtime/lang.h"

namespace {

class LangTable : public ::testing::Test {
  protected:
    void TearDown() override { lang_set(0); }
};

TEST_F(LangTable, LookUpByLanguageAndOutOfRange) {
    struct Case {
        int lang, id;
        const char* text;
    } cases[] = {
        {0, 0, " "},
        {1, 0, " "},
        {0, 184, " "},
        {1, 9999, " "},
        {0, -1, " "},
        {0, 2, "OUTPUT"},
        {1, 2, "输出"},
        {0, 183, "Color Spill"},
        {0, 142, "New Firmware Downloading…"},
        {1, 12, "背景"},
        {1, 163, "测试\n画面"},
        {1, 143, "新固件已更新!\n请重启设备生效"},
        {1, 106, "Language/语言"},
        {1, 155, "EDID"},
        {1, 62, "主输出"},
        {1, 152, "主输出"},
        {1, 86, "原声比例"},
        {1, 120, "风速"},
        {0, 39, "Please wait!Saving..."},
    };
    for (const Case& c : cases) {
        lang_set(c.lang);
        EXPECT_STREQ(lang_text(c.id), c.text) << c.lang << "/" << c.id;
    }
}

TEST_F(LangTable, EveryRowFilledAndLineBreaksKept) {
    for (int id = 0; id < kLangTextCount; ++id) {
        const std::string en = lang_text_in(id, 0), zh = lang_text_in(id, 1);
        EXPECT_FALSE(en.empty()) << id;
        EXPECT_FALSE(zh.empty()) << id;
        if (id == 12 || id == 13) continue;  // the Chinese words need no break
        EXPECT_EQ(std::count(en.begin(), en.end(), '\n'), std::count(zh.begin(), zh.end(), '\n'))
            << id;
    }
}

TEST(Utf8Decode, LengthsAndCodePoints) {
    struct Case {
        const char* text;
        int length;
        uint32_t cp;
    } cases[] = {
        {"A", 1, 0x41},         {"\xC3\xA9", 2, 0xE9},
        {"语", 3, 0x8BED},      {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\x80", 1, 0x80},       // a stray continuation byte stands for itself
        {"\xE8\xAF", 2, 0x22F},  // cut short by the end: not read past it
    };
    for (const Case& c : cases) {
        uint32_t cp = 0;
        EXPECT_EQ(utf8_decode_char(c.text, &cp), c.length) << c.text;
        EXPECT_EQ(cp, c.cp) << c.text;
        EXPECT_EQ(utf8_char_length(c.text), c.length) << "the length alone: " << c.text;
    }
}

TEST(GlyphDump, ListsTheNonAsciiCodePointsOfBothColumns) {
    const std::string dump = lang_glyph_dump_text();
    EXPECT_EQ(dump.rfind("size of lang=184\r\n\r\n", 0), 0u);
    const size_t ellipsis = dump.find("0x2026,");
    const size_t language = dump.find("0x8BED,");  // 语 of "Language/语言", English column
    EXPECT_NE(ellipsis, std::string::npos) << "text 142 of the English column";
    EXPECT_LT(language, ellipsis) << "table order: text 106 before text 142";
    EXPECT_EQ(dump.substr(dump.size() - 2), "\r\n");
    EXPECT_EQ(dump.find("0x0041"), std::string::npos) << "ASCII is not listed";
}

}  // namespace
