/*
 * Translates between key codes and their names through one table indexed by code. key_name reads
 * it directly, while board_key_code searches it, or takes a number as it is, and then passes the
 * result through key_code_remap to get the code the board would send.
 */
#include "panelui/panel/key_names.h"

#include <cstdlib>

#include "panelui/panel/keypad.h"

namespace {

// Index = key code.
constexpr const char* kKeyNames[] = {
    nullptr,       "AFV_1",      "AFV_2",        "AFV_3",       "AFV_4",        "MUTE_1",
    "MUTE_2",      "MUTE_3",     "MUTE_4",       "MUTE_5",      "MUTE_6",       "CUSTOM_1",
    "CUSTOM_2",    "CUSTOM_3",   "CUSTOM_4",     "CUSTOM_5",    "CUSTOM_6",     "CUSTOM_7",
    "CUSTOM_8",    "CUSTOM_9",   "CUSTOM_10",    "PIP_1",       "PIP_2",        "PIP_3",
    "PIP_4",       "PIP_5",      "PIP_6",        "PIP_7",       "CHORMA",       "A",
    "B",           "VIEW_1",     "VIEW_2",       "VIEW_3",      "VIEW_4",       "VIEW_5",
    "VIEW_6",      "VIEW_7",     "VIEW_8",       "VIEW_9",      "VIEW_10",      "PGM-1",
    "PGM-2",       "PGM-3",      "PGM-4",        "PGM-5",       "PGM_BG",       "PGM_LOGO",
    "PGM_STILL",   "PGM_FTB",    "CUT",          "PVW-1",       "PVW-2",        "PVW-3",
    "PVW-4",       "PVW-5",      "PST-BG",       "PST-LOGO",    "PST-STILL",    "PST-FTB",
    "TAKE",        "DURATION_1", "DURATION_2",   "DURATION_3",  "DURATION_4",   "EFFECT_1",
    "EFFECT_2",    "EFFECT_3",   "EFFECT_4",     "RECORD",      "MENU",         "ONAIR",
    "ENTER_FOCUS", "ENTER",      "ROCKEY_ENTER", "UP",          "DOWN",         "LEFT",
    "RIGHT",       "ROCKER_UP",  "ROCKER_DOWN",  "ROCKER_LEFT", "ROCKER_RIGHT", nullptr,
    nullptr,       nullptr,      nullptr,        "FOCUS_FAR",   "FOCUS_NEAR",   "AUDIO_1",
    "AUDIO_2",     "AUDIO_3",    "AUDIO_4",      "AUDIO_5",     "AUDIO_6",      "AUDIO_7",
    "AUDIO_8",     "AUDIO_9",    "AUDIO_10",     "T-Bar",
};
// The array takes its size from the list, so a dropped or extra name, which would shift the codes
// after it, stops the build here.
static_assert(sizeof kKeyNames / sizeof kKeyNames[0] == 100, "one name per code 0-99");

}  // namespace

const char* key_name(int code) {
    if (code < 0 || code >= 100) return nullptr;
    return kKeyNames[code];
}

int board_key_code(const std::string& word) {
    char* end = nullptr;
    const long n = std::strtol(word.c_str(), &end, 10);
    int code = -1;
    // The whole word must be a number: "42" gives 42, while "42x" goes to the name search. The
    // empty check is needed because strtol also ends at the terminator for an empty word. "0" and
    // "100" count as numbers but are out of range and give -1.
    if (!word.empty() && end && *end == '\0') {
        if (n >= 1 && n < 100) code = static_cast<int>(n);
    } else {
        // Codes without a name are skipped, so 83-86 can be given only as numbers. The match is
        // exact, including case.
        for (int c = 1; c < 100 && code < 0; ++c)
            if (const char* name = key_name(c); name && word == name) code = c;
    }
    // The swap is its own inverse.
    return code < 0 ? -1 : key_code_remap(code);
}
