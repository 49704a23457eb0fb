// The image library with a finger, end to end: gui_drive runs the control program in a sandbox
// with the fake mixer peer, opens the library from the INPUT screen's FOREGROUND panel and taps
// its frames as a person does. An 8000 x 8000 picture's frame says why it is empty, and a tap on
// it sends the mixer nothing (the refusal is told in the story); a tap on a good picture's frame
// then puts that one on air.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "panelui/tests/support/panel_program.h"
#include "platform/lvgl/testkit/png_io.h"

namespace {

// The note's orange text (0xFFB020) in frame n (1-5) of the library's first row: 320 x 180 at
// x = 48 + 376 (n - 1), y = 675.
int note_pixels(const std::vector<uint32_t>& argb, int frame) {
    int count = 0;
    const int x0 = 48 + 376 * (frame - 1), y0 = 675;
    for (int y = y0; y < y0 + 180; ++y)
        for (int x = x0; x < x0 + 320; ++x) {
            const uint32_t p = argb[static_cast<size_t>(y) * 1920 + static_cast<size_t>(x)];
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            count += r > 200 && g > 120 && g < 210 && b < 90;
        }
    return count;
}

TEST(ImgLibE2e, AnUnusablePictureSaysWhyAndATapOnItSendsTheMixerNothing) {
    panel_testing::GuiDriveSandbox box("gpanel");
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    const std::string sd = box.root() + "/run/media/udisk-mmcblk0p1/sddata/";
    const std::vector<uint32_t> blue(320 * 180, 0xFF2060A0);
    ASSERT_TRUE(lvgl_testkit::write_png(sd + "fore1.png", blue.data(), 320, 180, 320));
    ASSERT_TRUE(lvgl_testkit::write_png_layout(sd + "fore2.png", 8000, 8000,
                                               lvgl_testkit::PngLayout::Grey1));
    const std::string library = box.dir().path() + "/library.png";
    // MENU opens the menu's first page; INPUT, FOREGROUND, its Graphic row open the library; then
    // a tap on frame 2 (the 8000 x 8000 picture) and, once the program answered that, on frame 1.
    const std::string steps =
        "ready\nkey MENU\nsettle\ntap 180 930\nsettle\ntap 112 970\nsettle\ntap 1400 970\n"
        "settle\nsnap " +
        library + "\ntap 584 765\nsettle\ntap 208 765\nsettle\n";
    ASSERT_EQ(box.drive(steps, std::chrono::seconds(240)), 0) << box.output();
    std::vector<uint32_t> argb;
    int width = 0, height = 0;
    ASSERT_TRUE(lvgl_testkit::read_png(library, &argb, &width, &height));
    ASSERT_EQ(width, 1920);
    EXPECT_GT(note_pixels(argb, 2), 200) << "frame 2 says why it is empty";
    EXPECT_EQ(note_pixels(argb, 1), 0) << "frame 1 shows its picture";
    const std::string story = panel_testing::file_text(box.root() + "/tmp/appliance.log");
    EXPECT_NE(
        story.find("picture refused: logo picture 2 is 8000 x 8000, bigger than the output's"),
        std::string::npos)
        << story;
    // Only the tap on frame 1 reached the mixer: picture 1 chosen and switched on, once.
    const auto chosen = box.peer().received(146, 0);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].frame.d1, 1);
    const auto on = box.peer().received(146, 6);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].frame.d1, 1);
}

}  // namespace
