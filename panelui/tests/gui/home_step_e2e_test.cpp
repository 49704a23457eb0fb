// gui_drive's home step against the running control program: from whatever shows (the home screen
// as started, a page left open, a panel of it, the home menu closed or on its second page) it
// brings the home screen with its menu's first page, so that the tap on OUTPUT that follows opens
// the OUTPUT page every time. Each case starts where the one before it left the program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "panelui/tests/support/panel_program.h"
#include "platform/lvgl/testkit/png_io.h"
#include "platform/testing/sandbox.h"

namespace {

// The OUTPUT page's left panel at (700, 1000); the home screen has its menu or a window there.
constexpr uint32_t kOutputPanelGrey = 0x3f3f3f;

uint32_t rgb_at(const std::string& png, int x, int y) {
    std::vector<uint32_t> argb;
    int width = 0, height = 0;
    if (!lvgl_testkit::read_png(png, &argb, &width, &height) ||
        width != panel_testing::kSnapWidth || height != panel_testing::kSnapHeight)
        return 0xFFFFFFFF;
    return argb[static_cast<size_t>(y) * panel_testing::kSnapWidth + static_cast<size_t>(x)] &
           0xFFFFFF;
}

TEST(HomeStepE2e, TheTapAfterHomeOpensOutputFromWhateverShows) {
    panel_testing::GuiDriveSandbox box("hstep");
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    struct Case {
        const char* name;
        const char* before;  // the steps that bring the program to where the case starts
    } cases[] = {
        {"the home screen as started", ""},
        {"the OUTPUT page the case before left open", ""},
        {"the OUTPUT page's record panel", "tap 480 780\nchanged 60000\n"},
        {"the home menu on its second page", "home\nkey MENU\nchanged 60000\n"},
        {"the home menu closed", "home\nkey MENU\nchanged 60000\nkey MENU\nchanged 60000\n"},
    };
    std::string steps = "ready\n";
    std::vector<std::string> snaps;
    for (const Case& c : cases) {
        snaps.push_back(box.dir().path() + "/output-" + std::to_string(snaps.size()) + ".png");
        steps +=
            std::string(c.before) + "home\ntap 494 932\nchanged 60000\nsnap " + snaps.back() + "\n";
    }
    ASSERT_EQ(box.drive(steps, std::chrono::seconds(900)), 0) << box.output();
    // What each home step pressed: from the OUTPUT page left open (the second case's) it took at
    // least one MENU.
    std::vector<int> presses;
    for (size_t at = box.output().find("home after "); at != std::string::npos;
         at = box.output().find("home after ", at + 1))
        presses.push_back(std::atoi(box.output().c_str() + at + 11));
    ASSERT_EQ(presses.size(), 7u) << box.output();
    EXPECT_GE(presses[1], 1) << box.output();
    for (size_t i = 0; i < snaps.size(); ++i)
        EXPECT_EQ(rgb_at(snaps[i], 700, 1000), kOutputPanelGrey)
            << cases[i].name << ": " << snaps[i] << "\n"
            << box.output();
}

}  // namespace
