// gui_drive's stillness waits against the running control program while a part of the screen
// moves by itself: the Record panel's running time during a recording (the media engine records
// the simulated logic's pictures onto the USB disk folder) and the SETTINGS update panel's
// spinner. changed, settle and home succeed on each, and two snaps a moment apart show that the
// part did move meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "panelui/tests/support/panel_program.h"
#include "platform/lvgl/testkit/png_io.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;

namespace {

std::vector<uint32_t> pixels(const std::string& png) {
    std::vector<uint32_t> argb;
    int width = 0, height = 0;
    lvgl_testkit::read_png(png, &argb, &width, &height);
    return argb;
}

// Two snaps a moment apart (the test compares them), then the stillness waits.
std::string moving_then_still(const std::string& a, const std::string& b) {
    return "snap " + a + "\nwait 1500\nsnap " + b +
           "\n"
           "settle 30000\n"
           "home 60000\n"
           "shows home\n";
}

TEST(GuiDriveMovingE2e, StillnessWaitsSucceedWhileTheRecordTimeRunsAndTheUpdateSpinnerTurns) {
    panel_testing::GuiDriveSandbox box("gdmove", true);
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    // The codec device and the simulated logic: the engine's encode channels take pictures and
    // a recording runs, on a light programme (the default 3840 x 2160 at 60 is heavy to encode
    // here, and its size is not what this test looks at).
    box.dir().write("root/dev/hwcodecIP", "");
    box.dir().write("root/run/media/udisk-mmcblk0p1/config/common.json",
                    R"({"wight":1280,"height":720,"fps":30,"BitRate":2048})");
    ChildProcess logic;
    ASSERT_TRUE(logic.start({build_dir() + "/bin/logic_peer", "--rate", "30"},
                            {{"PEMO_DEVICE_ROOT", box.root()}}, box.dir().path() + "/logic.log",
                            box.root()));
    const std::string dir = box.dir().path();
    std::string steps =
        "ready\n"
        "disk insert\n"
        "home\n"
        "tap 494 932\n"
        "shows output\n"
        // The Record panel, and the recording started there: its status counts the time.
        "tap 480 780\n"
        "changed 60000\n"
        "key RECORD\n"
        "changed 60000\n"
        // While the time runs: the Stream panel, then a tap back on the Record panel, each taken
        // and drawn.
        "wait 2000\n"
        "tap 298 782\n"
        "changed 60000\n"
        "tap 482 782\n"
        "changed 60000\n" +
        moving_then_still(dir + "/record-a.png", dir + "/record-b.png") +
        // The SETTINGS update panel: seven turns down the menu, the eighth shows it.
        "swipe left\n"
        "changed\n"
        "tap 806 932\n"
        "shows setting\n";
    for (int i = 0; i < 7; ++i)
        steps += "turn 1\nchanged\n";
    steps += "turn 1\ndrawn\n" + moving_then_still(dir + "/update-a.png", dir + "/update-b.png");
    ASSERT_EQ(box.drive(steps, std::chrono::seconds(900)), 0) << box.output();
    EXPECT_NE(box.output().find("home after "), std::string::npos) << box.output();
    for (const char* part : {"record", "update"}) {
        const std::vector<uint32_t> a = pixels(dir + "/" + part + "-a.png");
        const std::vector<uint32_t> b = pixels(dir + "/" + part + "-b.png");
        ASSERT_FALSE(a.empty()) << part;
        EXPECT_NE(a, b) << part << ": nothing moved between the two snaps\n" << box.output();
    }
    // The recording ran: the engine wrote its file on the disk.
    EXPECT_TRUE(
        wait_until([&] { return box.dir().exists("root/run/media/udisk-sda1/pemo-dax/record"); },
                   std::chrono::seconds(10)))
        << box.output();
}

}  // namespace
