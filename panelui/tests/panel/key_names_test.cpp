// The simulated board's key words: a key named or numbered as the key-test page shows it reaches
// the program as that key, also for the four keys whose board codes are swapped.
#include "panelui/panel/key_names.h"

#include <gtest/gtest.h>

#include "panelui/panel/keypad.h"

namespace {

TEST(BoardKeyCode, NamedKeysArriveAsThemselves) {
    struct Case {
        const char* word;
        int board_code;
    } cases[] = {
        {"DURATION_3", 65}, {"DURATION_4", 66}, {"EFFECT_1", 63}, {"EFFECT_2", 64},
        {"63", 65},         {"TAKE", 60},       {"MENU", 70},     {"99", 99},
        {"NOPE", -1},       {"0", -1},          {"100", -1},      {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(board_key_code(c.word), c.board_code) << c.word;
    // Every named key, after the program's input swap, is the key of its name.
    for (int code = 1; code < 100; ++code)
        if (const char* name = key_name(code)) {
            EXPECT_EQ(key_code_remap(board_key_code(name)), code) << name;
        }
}

}  // namespace
