// gui_drive against the running control program while ON AIR blinks (the push is on and no
// destination is pushed to: no engine runs): settle, changed and home succeed, the REC and ON AIR
// tiles left out of their stillness, and a blink is not taken for the change an input made; a
// step that then fails ends the script with its name and exit status, and the tap after it never
// reaches the program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "panelui/tests/support/panel_program.h"
#include "platform/lvgl/testkit/png_io.h"
#include "platform/testing/sandbox.h"

namespace {

// Inside the ON AIR label's box on the home screen, where its text is drawn.
constexpr int kOnAirX1 = 1560, kOnAirX2 = 1800, kOnAirY1 = 850, kOnAirY2 = 890;

// The ON AIR label's pixels in a snap (empty when it cannot be read).
std::vector<uint32_t> on_air_label(const std::string& png) {
    std::vector<uint32_t> argb, label;
    int width = 0, height = 0;
    if (!lvgl_testkit::read_png(png, &argb, &width, &height) || width != panel_testing::kSnapWidth)
        return label;
    for (int y = kOnAirY1; y < kOnAirY2; ++y)
        for (int x = kOnAirX1; x < kOnAirX2; ++x)
            label.push_back(
                argb[static_cast<size_t>(y) * panel_testing::kSnapWidth + static_cast<size_t>(x)]);
    return label;
}

TEST(GuiDriveBlinkE2e, StillnessWaitsSucceedWhileOnAirBlinksAndAFailedStepStopsTheScript) {
    panel_testing::GuiDriveSandbox box("gdblink");
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    ASSERT_TRUE(box.begin());
    // The push on from the panel's key: no engine runs, so ON AIR blinks on the home screen.
    ASSERT_TRUE(box.send("ready\nshows home\nkey ONAIR\n"));
    ASSERT_TRUE(box.said("shows home", std::chrono::seconds(300))) << box.output();
    // It blinks (only the tile changes, which no stillness wait counts): snaps until the label
    // has been seen in two looks.
    std::set<std::vector<uint32_t>> looks;
    for (int n = 0; looks.size() < 2 && n < 60; ++n) {
        const std::string snap = box.dir().path() + "/onair-" + std::to_string(n) + ".png";
        ASSERT_TRUE(box.send("snap " + snap + "\n"));
        ASSERT_TRUE(box.said("snap " + snap, std::chrono::seconds(60))) << box.output();
        looks.insert(on_air_label(snap));
    }
    ASSERT_EQ(looks.size(), 2u) << "ON AIR did not blink\n" << box.output();

    const std::string never = box.dir().path() + "/never.png";
    const std::string steps =
        "settle 30000\n"
        "home 60000\n"
        "key MENU\n"
        "changed 30000\n"
        "shows home\n"
        // The menu closed again: ON AIR blinks in view. A fader changes nothing on the home
        // screen, and the blink is no change: the step fails.
        "key MENU\n"
        "changed 30000\n"
        "fader 1 0\n"
        "changed 3000\n"
        "tap 494 932\n"
        "snap " +
        never + "\n";
    ASSERT_TRUE(box.send(steps));
    const int status = box.end(std::chrono::seconds(600));
    const std::string out = box.output();
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find("home after "), std::string::npos) << out;
    EXPECT_EQ(out.find("gui_drive: settle:"), std::string::npos) << out;
    EXPECT_EQ(out.find("gui_drive: home:"), std::string::npos) << out;
    EXPECT_NE(out.find("gui_drive: changed: the overlay is as it was before the last input after "
                       "3000 ms"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(": changed 3000): the script stops here, exit status 1"), std::string::npos)
        << out;
    EXPECT_NE(out.find("gui_drive: step changed failed (line "), std::string::npos) << out;
    // Nothing after the failed step ran.
    EXPECT_EQ(out.find("snap " + never), std::string::npos) << out;
    EXPECT_FALSE(box.dir().exists("never.png")) << out;
}

}  // namespace
