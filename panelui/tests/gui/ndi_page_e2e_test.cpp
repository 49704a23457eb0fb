// The NDI decoder page end to end: gui_drive runs the media engine and the control program in a
// sandbox with the fake mixer peer and three replayed NDI sources, two of them of one name at two
// addresses. IN 5 on NDI, its settings button, a search: the rows of the two sources of one name
// tell them apart by their addresses; the second chosen, it alone is marked and the engine
// receives it at its address; the source gone from the network, its row says it is lost.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "panelui/tests/support/panel_program.h"
#include "platform/lvgl/testkit/png_io.h"
#include "platform/testing/ndi_source_folder.h"
#include "platform/testing/sandbox.h"

namespace {

using std::chrono::seconds;

// INPUT on the home screen's menu, IN 5 on the INPUT menu, the NDI row of its source panel (IN 5
// may take NDI already: the tap then changes nothing), the settings button, the Search button,
// the second source row.
constexpr const char* kOpenNdiPage =
    "ready\nkey MENU\nchanged 60000\ntap 182 932\nchanged 60000\ntap 480 780\nchanged 60000\n"
    "tap 1438 733\nsettle 60000\ntap 1854 605\nchanged 60000\n";
constexpr const char* kSearch = "tap 312 950\nchanged 60000\nsettle 60000\n";
constexpr const char* kChooseSecond = "tap 1436 748\nchanged 60000\n";

// The source rows on the display (872 x 110 at (28, 13) and (28, 141) of the list at (972, 552)).
struct Box {
    int x1, y1, x2, y2;
};
constexpr Box kRow1{1000, 565, 1871, 674};
constexpr Box kRow2{1000, 693, 1871, 802};

struct Snap {
    std::vector<uint32_t> argb;
    int width = 0, height = 0;
    bool read(const std::string& png) {
        return lvgl_testkit::read_png(png, &argb, &width, &height) && width == 1920;
    }
    // Pixels of the chosen row's green (0x00BF64).
    int green(const Box& b) const {
        int n = 0;
        for (int y = b.y1; y <= b.y2; ++y)
            for (int x = b.x1; x <= b.x2; ++x) {
                const uint32_t p = argb[static_cast<size_t>(y) * 1920 + static_cast<size_t>(x)];
                n += std::abs(static_cast<int>((p >> 16) & 0xFF) - 0x00) < 12 &&
                     std::abs(static_cast<int>((p >> 8) & 0xFF) - 0xBF) < 12 &&
                     std::abs(static_cast<int>(p & 0xFF) - 0x64) < 12;
            }
        return n;
    }
    int differing(const Snap& o, const Box& b) const {
        int n = 0;
        for (int y = b.y1; y <= b.y2; ++y)
            for (int x = b.x1; x <= b.x2; ++x) {
                const size_t i = static_cast<size_t>(y) * 1920 + static_cast<size_t>(x);
                n += (argb[i] & 0xFFFFFF) != (o.argb[i] & 0xFFFFFF);
            }
        return n;
    }
};

TEST(NdiPageE2e, TwoSourcesOfOneNameAreToldApartChosenAndTheLostOneSaysSo) {
    panel_testing::GuiDriveSandbox box("ndipage", true);
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    const std::string video = ndi_test::tiny_h264(30);
    ndi_test::write_source(box.root(), "a", "CAM", video, "", "640x360", "", "10.0.0.1:5961");
    ndi_test::write_source(box.root(), "b", "CAM", video, "", "1280x720", "", "10.0.0.2:5961");
    ndi_test::write_source(box.root(), "c", "DESK", video, "", "640x360", "", "10.0.0.3:5961");
    const std::string dir = box.dir().path() + "/";
    ASSERT_TRUE(box.begin()) << box.output();
    ASSERT_TRUE(box.send(std::string(kOpenNdiPage) + kSearch + "snap " + dir + "list.png\n" +
                         kChooseSecond + "snap " + dir + "chosen.png\n"));
    ASSERT_TRUE(box.said("snap " + dir + "chosen.png", seconds(300))) << box.output();

    // The engine was asked for the second source by its address, and receives it.
    const std::string start = "start ndi index:0, name:CAM, address:10.0.0.2:5961";
    EXPECT_TRUE(testing_support::wait_until(
        [&] { return box.output().find(start) != std::string::npos; }, seconds(30)))
        << box.output();
    Snap list, chosen;
    ASSERT_TRUE(list.read(dir + "list.png"));
    ASSERT_TRUE(chosen.read(dir + "chosen.png"));
    EXPECT_GT(chosen.green(kRow2), 20000) << "the second row is marked chosen";
    EXPECT_LT(chosen.green(kRow1), 500) << "the first row of the name is not";
    EXPECT_LT(list.green(kRow2), 500) << "nothing chosen before the tap";

    // Gone from the network: the engine says so, and the page's row within a few of its looks.
    ndi_test::remove_source(box.root(), "b");
    EXPECT_TRUE(testing_support::wait_until(
        [&] {
            return box.output().find(
                       "NDI source \"CAM\" (10.0.0.2:5961) lost: gone from the "
                       "network") != std::string::npos;
        },
        seconds(60)))
        << box.output();
    Snap lost;
    int snaps = 0;
    EXPECT_TRUE(testing_support::wait_until(
        [&] {
            const std::string png = dir + "lost-" + std::to_string(snaps++) + ".png";
            box.send("snap " + png + "\n");
            return box.said("snap " + png, seconds(60)) && lost.read(png) &&
                   lost.differing(chosen, kRow2) > 500;
        },
        seconds(60)))
        << "the chosen row still reads as before";
    EXPECT_EQ(lost.differing(chosen, kRow1), 0) << "only the lost source's row changed";
    EXPECT_EQ(box.end(seconds(60)), 0) << box.output();
}

}  // namespace
