#include "panelui/gui/pages/page_language.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "panelui/engine/board_status.h"
#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_language_table.h"
#include "panelui/gui/pages/page_setting.h"
#include "panelui/runtime/lang.h"
#include "panelui/runtime/soft_timers.h"

namespace {

// A screen not built (or a field its builder left empty) is skipped.
void retext(const LanguageRetext* rows, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (lv_obj_t* label = g_screen_set.*rows[i].label)
            lv_label_set_text(label, lang_text(rows[i].text_id));
}

void pad_rows(const LanguageScreen& s) {
    for (size_t i = 0; i < s.padded_count; ++i)
        if (lv_obj_t* btn = g_screen_set.*s.padded[i])
            lv_obj_set_style_pad_left(btn, kListRowPadLeft, LV_PART_MAIN | LV_STATE_DEFAULT);
}

// The buttons of screen `prefix` whose font follows the language.
void fonts_of(std::string_view prefix) {
    size_t count = 0;
    const LanguageFontButton* buttons = language_font_buttons(&count);
    const bool chinese = lang_get() == 1;
    for (size_t i = 0; i < count; ++i) {
        lv_obj_t* btn = g_screen_set.*buttons[i].btn;
        if (!btn || prefix != buttons[i].prefix) continue;
        lv_obj_set_style_text_font(btn, chinese ? buttons[i].chinese : buttons[i].english,
                                   LV_PART_MAIN | LV_STATE_DEFAULT);
    }
}

void tab_texts(lv_obj_t* tabview, const int* ids, uint32_t count) {
    if (!tabview) return;
    for (uint32_t i = 0; i < count; ++i)
        lv_tabview_rename_tab(tabview, i, lang_text(ids[i]));
}

uint8_t g_language_value = 0;

}  // namespace

void page_language_value_set(int value) {
    g_language_value = static_cast<uint8_t>(value & 0xFF);
}

int page_language_value_get() {
    return g_language_value;
}

void page_language_set(int lang) {
    // A language the card did not take stays as it was: the marks and texts show the old one.
    ui_language_set(lang);
    // The language panel's marks follow every change, a remote or cloud one too.
    page_setting_language_marks();
    soft_timer_start(page_menu_switch_language_task, kLanguagePassDelayMs);
}

int page_language_get() {
    return ui_language_get();
}

void page_menu_switch_language_task() {
    std::printf("----%s----\r\n", "page_menu_switch_language_task");
    size_t count = 0;
    const LanguageScreen* screens = language_screens(&count);
    for (size_t n = 0; n < count; ++n) {
        const LanguageScreen& s = screens[n];
        const std::string_view prefix = s.prefix;
        if (prefix == "audio") {
            retext(s.rows, kAudioCaptionRows);
            tab_texts(g_screen_set.audio_in_mode_tabview, kAudioInTabTexts, 3);
            tab_texts(g_screen_set.audio_mic_mode_tabview, kAudioMicTabTexts, 2);
            retext(s.rows + kAudioCaptionRows, s.row_count - kAudioCaptionRows);
        } else {
            retext(s.rows, s.row_count);
        }
        pad_rows(s);
        fonts_of(prefix);
    }
}
