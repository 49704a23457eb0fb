// What the language pass sets on the screens: for each screen, the labels that take a text of the
// text table (in the order they are set) and the list rows whose left padding comes back. Shared
// by the pass, the glyph sets of the fonts and their tests.
#pragma once

#include <cstddef>

#include "lvgl.h"
#include "panelui/gui/screens/screen_set.h"

struct LanguageRetext {
    lv_obj_t* ScreenSet::*label;
    int text_id;
};

struct LanguageScreen {
    const char* prefix;  // the screen's ScreenSet prefix
    const LanguageRetext* rows;
    size_t row_count;
    lv_obj_t* ScreenSet::*const* padded;  // list-row buttons given left padding 40
    size_t padded_count;
};

// The 17 screens in the order the pass runs them.
const LanguageScreen* language_screens(size_t* count);

// The audio screen's captions are set in two runs with the tab texts between them: the first
// `kAudioCaptionRows` rows of its entry, then the tabs, then the rest.
constexpr size_t kAudioCaptionRows = 3;

// Tab texts of the audio screen's mode tab views: the one with three tabs, the one with two.
constexpr int kAudioInTabTexts[3] = {59, 60, 61};
constexpr int kAudioMicTabTexts[2] = {59, 61};

// The buttons whose font follows the language.
struct LanguageFontButton {
    const char* prefix;  // its screen
    lv_obj_t* ScreenSet::*btn;
    const lv_font_t* english;
    const lv_font_t* chinese;
};
// The input screen's FOREGROUND and BACKGROUND buttons, then the audio screen's LINE IN and
// OUTPUT buttons.
const LanguageFontButton* language_font_buttons(size_t* count);

constexpr lv_coord_t kListRowPadLeft = 40;

// Labels that pages fill from the text table while they are shown, each with every text id it
// may take (the fonts must hold those characters too).
struct LanguageRunTimeTexts {
    lv_obj_t* ScreenSet::*label;
    int text_ids[8];  // 0 ends the list early
};
const LanguageRunTimeTexts* language_run_time_texts(size_t* count);
