// A finger on the Chinese mark, end to end: gui_drive runs the control program in a sandbox with
// the fake mixer peer, opens SETTINGS from the home menu (its Language panel comes first) and taps
// the mark at the right end of the Chinese row, not the row's text. The language switches: the
// stored preference says Chinese and the snap shows the mark on the Chinese row.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "panelui/runtime/settings_records.h"
#include "panelui/tests/support/panel_program.h"
#include "platform/lvgl/testkit/png_io.h"

namespace {

// The marks on the display: the language panel at (960, 540), the marks at x 782 in it, the
// English one at y 200 and the Chinese one at y 380 (80 x 80 each).
constexpr int kMarkX = 960 + 782;
constexpr int kEnglishMarkY = 540 + 200;
constexpr int kChineseMarkY = 540 + 380;
constexpr int kMarkSize = 80;

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The green pixels of the mark whose box starts at y: the ring of the chosen language is green,
// the other grey.
int green_pixels(const std::vector<uint32_t>& argb, int width, int mark_y) {
    int green = 0;
    for (int y = mark_y; y < mark_y + kMarkSize; ++y)
        for (int x = kMarkX; x < kMarkX + kMarkSize; ++x) {
            const uint32_t p =
                argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            green += ((p >> 8) & 0xFF) > 180 && ((p >> 16) & 0xFF) < 100 && (p & 0xFF) < 150;
        }
    return green;
}

TEST(LanguageMarkE2e, ATapOnTheChineseMarkSwitchesTheLanguage) {
    panel_testing::GuiDriveSandbox box("lpanel");
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    const std::string before = box.dir().path() + "/language-before.png";
    const std::string after = box.dir().path() + "/language-after.png";
    const std::string tap = "tap " + std::to_string(kMarkX + kMarkSize / 2) + " " +
                            std::to_string(kChineseMarkY + kMarkSize / 2) + "\n";
    // MENU opens panel 1, a swipe panel 2, and SETTINGS opens on its Language panel.
    const std::string steps =
        "ready\nkey MENU\nsettle\nswipe left\nsettle\ntap 804 930\nsettle\n"
        "snap " +
        before + "\n" + tap + "settle\nsnap " + after + "\n";
    ASSERT_EQ(box.drive(steps, std::chrono::seconds(180)), 0) << box.output();

    const std::string pref =
        file_text(box.root() + "/run/media/udisk-mmcblk0p1/sddata/varivaUserPref.sav");
    ASSERT_EQ(pref.size(), sizeof(UserPref)) << box.output();
    EXPECT_EQ(pref[offsetof(UserPref, language)] & 1, 1) << "the stored language is Chinese";

    // Before the tap the English ring is green, after it the Chinese one.
    for (const auto& [png, chinese] : {std::pair{before, false}, {after, true}}) {
        std::vector<uint32_t> argb;
        int width = 0, height = 0;
        ASSERT_TRUE(lvgl_testkit::read_png(png, &argb, &width, &height)) << png;
        ASSERT_EQ(width, 1920);
        ASSERT_EQ(height, 1080);
        const int english = green_pixels(argb, width, kEnglishMarkY);
        const int chinese_green = green_pixels(argb, width, kChineseMarkY);
        EXPECT_GT(chinese ? chinese_green : english, 500) << png;
        EXPECT_EQ(chinese ? english : chinese_green, 0) << png;
    }
}

}  // namespace
