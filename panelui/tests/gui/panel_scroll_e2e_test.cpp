// The OUTPUT panels after the encoder scrolled them, end to end: gui_drive runs the control program
// in a sandbox with the fake mixer peer and a USB disk (no media engine: a recording started here
// stays pending, so the veil stays), turns the encoder and taps as a person does, and snaps the
// screen. Each look is compared with the golden picture of the same state drawn by the pages in a
// test of their own (screen_golden_test), in the lower right quarter where the panels lie.
// - The format list scrolled to its last row, then a recording started on the record panel and
//   the list opened again: the list starts at its top, its veil over it and the back button on the
//   veil where the list has it.
// - The record panel scrolled to its Disk Format row, the dialog opened and closed, Test Pattern
//   and Record again: the record panel starts at its top, and a tap on its record button starts
//   a recording (it does not reach the Configuration row, which would open its screen).
// - The record configuration list dragged down its rows, left and opened again; the PGM channel
//   menu scrolled by the encoder, closed and opened again; the SETTINGS menu scrolled to Reset,
//   left and entered again: each comes back as first shown, its back button and title in place
//   (also while scrolled), and a tap where its back button belongs goes back.
//
// Each case is a suite of its own, so that each runs as a test of its own, beside the others: one
// takes minutes on a loaded machine, and all five one after another took longer than a test may.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "panelui/tests/support/panel_program.h"
#include "platform/lvgl/testkit/png_io.h"
#include "platform/testing/sandbox.h"

namespace {

// A part of the screen: the lower right quarter, where the OUTPUT panels lie.
struct Region {
    int x, y, w, h;
};
constexpr Region kPanels{960, 540, 960, 540};

// The steps that open the OUTPUT screen from the home screen (its Format panel shows first). Each
// touch, key and turn is followed by "changed": gui_drive waits until the program has drawn its
// effect, so that no step overtakes the last (a minute at most: an overloaded machine running the
// sanitised build starves the program for many seconds at times).
constexpr const char* kOpenOutput =
    "disk insert\n"
    "ready\n"
    "key MENU\n"
    "changed 60000\n"
    "tap 494 932\n"
    "changed 60000\n";
// Taps on the OUTPUT menu buttons (140 x 140 at y 170 of the menu at (0, 540)), the Disk Format
// dialog's back button (95 x 95 at (24, 29)) and the record button (872 x 200 at (44, 154) of
// the record panel at (960, 540)), which shows nothing of a start the engine has not confirmed.
constexpr const char* kTapFormat = "tap 112 780\nchanged 60000\n";
constexpr const char* kTapTestPattern = "tap 664 780\nchanged 60000\n";
constexpr const char* kTapRecord = "tap 480 780\nchanged 60000\n";
constexpr const char* kTapDialogBack = "tap 1031 616\nchanged 60000\n";
constexpr const char* kTapRecordButton = "tap 1440 794\nsettle 60000\n";
constexpr const char* kPush = "push\nchanged 60000\n";

// The main encoder turned by `detents` steps towards the next row, one at a time (the program
// takes one step per turn of the knob and keeps one untaken), each drawn before the next.
std::string turns(int detents) {
    std::string steps;
    for (int i = 0; i < detents; ++i)
        steps += "turn 1\nchanged 60000\n";
    return steps;
}

std::vector<uint32_t> png_pixels(const std::string& path) {
    std::vector<uint32_t> argb;
    int width = 0, height = 0;
    if (!lvgl_testkit::read_png(path, &argb, &width, &height) ||
        width != panel_testing::kSnapWidth || height != panel_testing::kSnapHeight)
        argb.clear();
    return argb;
}

std::string golden(const std::string& name) {
    return testing_support::source_dir() + "/panelui/tests/golden/screens/" + name + ".png";
}

// The share of a region's pixels whose channels all lie within 8 of the other picture's.
double region_matching(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                       const Region& r) {
    if (got.size() != want.size() || got.empty()) return 0;
    int same = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            const size_t i =
                static_cast<size_t>(y) * panel_testing::kSnapWidth + static_cast<size_t>(x);
            bool close = true;
            for (int shift = 0; shift < 24; shift += 8) {
                const int a = static_cast<int>((got[i] >> shift) & 0xFF);
                const int b = static_cast<int>((want[i] >> shift) & 0xFF);
                close = close && (a > b ? a - b : b - a) <= 8;
            }
            same += close;
        }
    return static_cast<double>(same) / (r.w * r.h);
}

// A snap of the program and the golden of the same state, compared in a region of the screen.
struct Look {
    std::string png;
    const char* golden;
    Region region;
};

void expect_looks(const std::vector<Look>& looks) {
    for (const Look& look : looks) {
        const std::vector<uint32_t> got = png_pixels(look.png);
        ASSERT_FALSE(got.empty()) << look.png;
        EXPECT_GE(region_matching(got, png_pixels(golden(look.golden)), look.region), 0.99)
            << look.png << " against " << look.golden;
    }
}

TEST(FormatListScrollE2e, OpensAtItsTopUnderTheVeilAfterAScroll) {
    panel_testing::GuiDriveSandbox box("fpanel");
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    const std::string first = box.dir().path() + "/format-first.png";
    const std::string scrolled = box.dir().path() + "/format-scrolled.png";
    const std::string veiled = box.dir().path() + "/format-veiled.png";
    // Into the list and down to its last row (the rows scroll), then Record, its record button,
    // and Format again.
    const std::string steps = std::string(kOpenOutput) + "snap " + first + "\n" + kPush + turns(5) +
                              "snap " + scrolled + "\n" + kTapRecord + kTapRecordButton +
                              kTapFormat + "snap " + veiled + "\n";
    ASSERT_EQ(box.drive(steps, std::chrono::seconds(600)), 0) << box.output();
    EXPECT_NE(box.output().find("g_record_status:-4,1"), std::string::npos)
        << "the record button started a recording\n"
        << box.output();
    expect_looks({{first, "output_format_page", kPanels},
                  {scrolled, "output_format_scrolled", kPanels},
                  {veiled, "output_format_veiled_again", kPanels}});
}

TEST(RecordPanelScrollE2e, TheRecordButtonTakesTheTapAfterDiskFormat) {
    panel_testing::GuiDriveSandbox box("rpanel");
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    const std::string dialog = box.dir().path() + "/disk-format.png";
    const std::string again = box.dir().path() + "/record-again.png";
    const std::string tapped = box.dir().path() + "/record-tapped.png";
    const std::string veiled = box.dir().path() + "/format-veiled.png";
    // Record, the encoder down to Disk Format (the rows scroll), its dialog and back, Test Pattern
    // and Record again; then the record button, and Format, veiled by the recording it started.
    const std::string steps = std::string(kOpenOutput) + kTapRecord + turns(3) + kPush + "snap " +
                              dialog + "\n" + kTapDialogBack + kTapTestPattern + kTapRecord +
                              "snap " + again + "\n" + kTapRecordButton + "snap " + tapped + "\n" +
                              kTapFormat + "snap " + veiled + "\n";
    ASSERT_EQ(box.drive(steps, std::chrono::seconds(600)), 0) << box.output();
    EXPECT_NE(box.output().find("g_record_status:-4,1"), std::string::npos)
        << "the tap started a recording\n"
        << box.output();
    // The record panel shown again as first shown (the minutes its disk allows differ from the
    // golden's in a few pixels); after the tap the panel is still there: its title, back button
    // and the top of the record button, above the icon and texts that a start changes.
    const Region top{960, 540, 960, 190};
    expect_looks({{dialog, "output_disk_format_page", kPanels},
                  {again, "output_record_again", kPanels},
                  {tapped, "output_record_again", top},
                  {veiled, "output_format_veiled_again", kPanels}});
}

// The lower half of the screen, where the record configuration and SETTINGS panels lie, its
// header band (back button and title) and the rows below it.
constexpr Region kLowerHalf{0, 540, 1920, 540};
constexpr Region kHeader{0, 540, 1920, 130};
constexpr Region kRows{0, 680, 1920, 400};
// The OUTPUT record panel's Configuration row (872 x 140 at (44, 380) of the panel at
// (960, 540)); the back buttons (95 x 95 near (24, 17) of the layers at (0, 540)); the PGM row of
// the record configuration list (1509 x 120 at (324, 134)).
constexpr const char* kTapConfiguration = "tap 1440 990\nchanged 60000\n";
constexpr const char* kTapLowerLeftBack = "tap 73 608\nchanged 60000\n";
constexpr const char* kTapPgmRow = "tap 1078 736\nchanged 60000\n";
// The SETTINGS image button on the second page of the home screen's main menu.
constexpr const char* kTapSettings = "tap 806 932\nchanged 60000\n";
constexpr const char* kOpenSettings =
    "key MENU\nchanged 60000\nswipe left\nchanged 60000\n"
    "tap 806 932\nchanged 60000\n";

// Snaps of one run compared region by region: alike (the same look again) or not (another
// screen, or the rows scrolled).
struct Compare {
    const char* got;
    const char* want;
    Region region;
    bool same;
};

void expect_compared(const std::string& dir, const std::vector<Compare>& cases) {
    for (const Compare& c : cases) {
        const std::vector<uint32_t> got = png_pixels(dir + c.got + ".png");
        const std::vector<uint32_t> want = png_pixels(dir + c.want + ".png");
        ASSERT_FALSE(got.empty()) << c.got;
        ASSERT_FALSE(want.empty()) << c.want;
        const double share = region_matching(got, want, c.region);
        if (c.same)
            EXPECT_GE(share, 0.99) << c.got << " against " << c.want;
        else
            EXPECT_LT(share, 0.9) << c.got << " against " << c.want;
    }
}

TEST(RecordConfigScrollE2e, ComesBackAtItsTopWithItsHeader) {
    panel_testing::GuiDriveSandbox box("lpanel");
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    const std::string dir = box.dir().path() + "/";
    auto snap = [&](const char* name) { return "snap " + dir + name + ".png\n"; };
    // The list: opened from the record panel, dragged up by 400 px, left by its back button and
    // opened again; its PGM menu: opened, the encoder down to Ultra (the rows scroll), closed by
    // its back button and opened again, then its back button; the list's back button.
    const std::string steps =
        std::string(kOpenOutput) + kTapRecord + kTapConfiguration + snap("list-first") +
        "drag 1000 1000 -400\nchanged 60000\n" + snap("list-scrolled") + kTapLowerLeftBack +
        snap("list-left") + kTapConfiguration + snap("list-again") + kTapPgmRow +
        snap("menu-first") + turns(11) + snap("menu-scrolled") + kTapLowerLeftBack + kTapPgmRow +
        snap("menu-again") + kTapLowerLeftBack + kTapLowerLeftBack + snap("list-gone");
    ASSERT_EQ(box.drive(steps, std::chrono::seconds(600)), 0) << box.output();
    expect_compared(dir, {{"list-scrolled", "list-first", kHeader, true},
                          {"list-scrolled", "list-first", kRows, false},
                          {"list-left", "list-first", kRows, false},
                          {"list-again", "list-first", kLowerHalf, true},
                          {"menu-scrolled", "menu-first", kHeader, true},
                          {"menu-scrolled", "menu-first", kRows, false},
                          {"menu-again", "menu-first", kLowerHalf, true},
                          {"list-gone", "list-first", kRows, false}});
}

TEST(SettingsMenuScrollE2e, ComesBackAtItsTopWithItsHeader) {
    panel_testing::GuiDriveSandbox box("spanel");
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    const std::string dir = box.dir().path() + "/";
    auto snap = [&](const char* name) { return "snap " + dir + name + ".png\n"; };
    // SETTINGS: the encoder down to Button Test (the menu scrolls; the Update item's spinner would
    // never let a step settle), its back button (the home screen's menu stays open on its second
    // page), SETTINGS again, its back button.
    const std::string steps = "ready\n" + std::string(kOpenSettings) + snap("setting-first") +
                              turns(7) + snap("setting-scrolled") + kTapLowerLeftBack +
                              snap("setting-left") + kTapSettings + snap("setting-again") +
                              kTapLowerLeftBack + snap("setting-gone");
    ASSERT_EQ(box.drive(steps, std::chrono::seconds(600)), 0) << box.output();
    // The menu panel alone: the detail panel beside it follows the focused item.
    const Region menu{0, 540, 960, 540};
    const Region menu_header{0, 540, 960, 130};
    const Region menu_rows{0, 680, 960, 400};
    expect_compared(dir, {{"setting-scrolled", "setting-first", menu_header, true},
                          {"setting-scrolled", "setting-first", menu_rows, false},
                          {"setting-left", "setting-first", menu, false},
                          {"setting-again", "setting-first", kLowerHalf, true},
                          {"setting-gone", "setting-first", menu, false}});
}

// The time panel scrolled down its rows, left by its back button and entered again: beside the
// menu it stands at its top again (the Auto row in view), and entered it looks as first entered.
TEST(TimePanelScrollE2e, LeftByItsBackButtonComesBackAtItsTop) {
    panel_testing::GuiDriveSandbox box("tpanel");
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    const std::string dir = box.dir().path() + "/";
    auto snap = [&](const char* name) { return "snap " + dir + name + ".png\n"; };
    // SETTINGS, the encoder down to Time Setting (its panel shows), into the panel, down to the
    // month column (the rows scroll), the panel's back button, into the panel again.
    const std::string steps = "ready\n" + std::string(kOpenSettings) + turns(4) + kPush +
                              snap("time-first") + turns(3) + snap("time-scrolled") +
                              kTapDialogBack + snap("time-left") + kPush + snap("time-again");
    ASSERT_EQ(box.drive(steps, std::chrono::seconds(600)), 0) << box.output();
    // The time panel's Auto row, and the whole panel.
    const Region auto_row{960, 660, 960, 160};
    expect_compared(dir, {{"time-scrolled", "time-first", auto_row, false},
                          {"time-left", "time-first", auto_row, true},
                          {"time-again", "time-first", kPanels, true}});
}

}  // namespace
