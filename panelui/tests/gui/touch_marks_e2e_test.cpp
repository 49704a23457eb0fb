// A finger on the marks and rows of the touch panels, end to end: gui_drive runs the control
// program in a sandbox with the fake mixer peer and taps as a person does; the snaps show where the
// marks stand.
// - SETTINGS opens on its Language panel; a tap on the mark at the right end of the Chinese row,
//   not on the row's text, switches the language: the stored preference says Chinese.
// - INPUT opens on IN 1; a tap on the HDMI 2 row chooses that connector, and it stays chosen when
//   the mixer reports the pair's connector back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "panelui/runtime/settings_records.h"
#include "panelui/tests/support/panel_program.h"
#include "platform/lvgl/testkit/png_io.h"

namespace {

// The marks on the display: the detail panels at (960, 540), the marks at x 782 in them (80 x 80
// each): the English one at y 200 and the Chinese one at y 380, the HDMI 1 one at y 202 and the
// HDMI 2 one at y 391.
constexpr int kMarkX = 960 + 782;
constexpr int kEnglishMarkY = 540 + 200;
constexpr int kChineseMarkY = 540 + 380;
constexpr int kHdmi1MarkY = 540 + 202;
constexpr int kHdmi2MarkY = 540 + 391;
constexpr int kMarkSize = 80;

// The green pixels of the mark whose box starts at y: the ring of the chosen row is green, the
// others grey.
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

std::vector<uint32_t> snap(const std::string& png) {
    std::vector<uint32_t> argb;
    int width = 0, height = 0;
    if (!lvgl_testkit::read_png(png, &argb, &width, &height) || width != 1920 || height != 1080)
        argb.clear();
    return argb;
}

TEST(TouchMarksE2e, ATapOnTheChineseMarkSwitchesTheLanguage) {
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

    const std::string pref = panel_testing::file_text(
        box.root() + "/run/media/udisk-mmcblk0p1/sddata/varivaUserPref.sav");
    ASSERT_EQ(pref.size(), sizeof(UserPref)) << box.output();
    EXPECT_EQ(pref[offsetof(UserPref, language)] & 1, 1) << "the stored language is Chinese";

    // Before the tap the English ring is green, after it the Chinese one.
    for (const auto& [png, chinese] : {std::pair{before, false}, {after, true}}) {
        const std::vector<uint32_t> argb = snap(png);
        ASSERT_FALSE(argb.empty()) << png;
        const int english = green_pixels(argb, 1920, kEnglishMarkY);
        const int chinese_green = green_pixels(argb, 1920, kChineseMarkY);
        EXPECT_GT(chinese ? chinese_green : english, 500) << png;
        EXPECT_EQ(chinese ? english : chinese_green, 0) << png;
    }
}

TEST(TouchMarksE2e, ATapOnTheHdmi2RowChoosesItForIn1) {
    panel_testing::GuiDriveSandbox box("ipanel");
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    const std::string chosen = box.dir().path() + "/hdmi2.png";
    const std::string again = box.dir().path() + "/hdmi2-again.png";
    // MENU opens panel 1 and INPUT opens on IN 1's HDMI panel; the HDMI 2 row at (1002, 900),
    // 872 x 140. Then MENU back home and into INPUT again, which selects IN 1's pair again: the
    // mixer reports its connector.
    const std::string steps =
        "ready\nkey MENU\nsettle\ntap 180 930\nsettle\ntap 1300 970\nsettle\n"
        "snap " +
        chosen +
        "\nkey MENU\nsettle\ntap 180 930\nsettle\n"
        "snap " +
        again + "\n";
    ASSERT_EQ(box.drive(steps, std::chrono::seconds(180)), 0) << box.output();
    for (const std::string& png : {chosen, again}) {
        const std::vector<uint32_t> argb = snap(png);
        ASSERT_FALSE(argb.empty()) << png;
        EXPECT_GT(green_pixels(argb, 1920, kHdmi2MarkY), 500) << png;
        EXPECT_EQ(green_pixels(argb, 1920, kHdmi1MarkY), 0) << png;
    }
    const auto writes = box.peer().received(119, 74);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().frame.d1, 0);
    EXPECT_EQ(writes.back().frame.d2, 1) << "IN 1 follows HDMI 2";
}

}  // namespace
