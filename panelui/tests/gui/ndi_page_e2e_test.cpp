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

#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/ndi_source_list.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/tests/support/panel_program.h"
#include "panelui/tests/support/screens_fixture.h"
#include "platform/lvgl/testkit/lvgl_testkit.h"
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
// The Search tap; the spinner then turns until the list comes (gui_drive's waits leave it out).
constexpr const char* kSearch = "tap 312 950\nchanged 60000\n";
constexpr const char* kChooseSecond = "tap 1436 748\nchanged 60000\n";
constexpr const char* kChooseFirst = "tap 1436 620\nchanged 60000\n";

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
    // Pixels of a row's own grey (0x292929): the row is drawn.
    int row_grey(const Box& b) const {
        int n = 0;
        for (int y = b.y1; y <= b.y2; ++y)
            for (int x = b.x1; x <= b.x2; ++x)
                n += (argb[static_cast<size_t>(y) * 1920 + static_cast<size_t>(x)] & 0xFFFFFF) ==
                     0x292929;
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

// Opens the NDI page, searches and looks at the page until the list's rows are drawn (within
// `limit`); the last look is in `list`.
bool search_until_listed(panel_testing::GuiDriveSandbox& box, const std::string& dir, Snap& list,
                         seconds limit = seconds(180)) {
    if (!box.send(std::string(kOpenNdiPage) + kSearch)) return false;
    int look = 0;
    return testing_support::wait_until(
        [&] {
            const std::string file = dir + "list-" + std::to_string(++look) + ".png";
            return box.send("snap " + file + "\n") && box.said("snap " + file, seconds(120)) &&
                   list.read(file) && list.row_grey(kRow1) + list.row_grey(kRow2) > 20000;
        },
        limit);
}

TEST(NdiPageE2e, TwoSourcesOfOneNameAreToldApartChosenAndTheLostOneSaysSo) {
    panel_testing::GuiDriveSandbox box("ndipage", true);
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    const std::string video = ndi_test::tiny_h264(30);
    ndi_test::write_source(box.root(), "a", "CAM", video, "", "640x360", "", "10.0.0.1:5961");
    ndi_test::write_source(box.root(), "b", "CAM", video, "", "1280x720", "", "10.0.0.2:5961");
    ndi_test::write_source(box.root(), "c", "DESK", video, "", "640x360", "", "10.0.0.3:5961");
    const std::string dir = box.dir().path() + "/";
    ASSERT_TRUE(box.begin()) << box.output();
    Snap list, chosen;
    ASSERT_TRUE(search_until_listed(box, dir, list)) << box.output();
    ASSERT_TRUE(box.send(std::string(kChooseSecond) + "snap " + dir + "chosen.png\n"));
    ASSERT_TRUE(box.said("snap " + dir + "chosen.png", seconds(300))) << box.output();

    // The engine was asked for the second source by its address, and receives it.
    const std::string start = "start ndi index:0, name:CAM, address:10.0.0.2:5961";
    EXPECT_TRUE(testing_support::wait_until(
        [&] { return box.output().find(start) != std::string::npos; }, seconds(30)))
        << box.output();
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

// The row `index` (0 or 1) chosen, drawn here as the page draws it with `row`'s text fitted to the
// row: the text drawn, and how many of its label's pixels differ clearly from the picture `snap`
// (out of `area`).
struct RowDrawing {
    std::string text;
    int differing = 0, area = 0;
};
RowDrawing row_drawn(const Snap& snap, const NdiSourceRow& row, int index) {
    lvgl_testkit::Harness hx{1920, 1080};
    ScreenSet set{};
    setup_screen_ndi_decoder(&set);
    event_callbacks_detach(set.ndi_decoder_scr);  // drawn as it stands, no page acting on it
    lv_obj_clear_flag(set.ndi_decoder_list_cont, LV_OBJ_FLAG_HIDDEN);
    lv_obj_t* btn = index == 0 ? set.ndi_decoder_row_1_btn : set.ndi_decoder_row_2_btn;
    lv_obj_t* label =
        index == 0 ? set.ndi_decoder_row_1_btn_label : set.ndi_decoder_row_2_btn_label;
    // Chosen by a tap: checked and focused, with the page's focus ring and colours.
    gui_style_focus_ring(btn);
    lv_obj_set_style_bg_color(btn, lv_color_hex(0x00BF64), LV_PART_MAIN | LV_STATE_CHECKED);
    lv_obj_set_style_bg_color(btn, lv_color_hex(0x00BF64), LV_PART_MAIN | LV_STATE_FOCUSED);
    lv_obj_set_style_text_color(btn, lv_color_hex(0xFFFFFF), LV_PART_MAIN | LV_STATE_FOCUSED);
    lv_obj_add_state(btn, LV_STATE_CHECKED | LV_STATE_FOCUSED);
    lv_disp_load_scr(set.ndi_decoder_scr);
    lv_obj_update_layout(btn);
    RowDrawing out;
    out.text = ndi_source_row_fit(row, lv_obj_get_content_width(btn), [&](const std::string& t) {
        lv_label_set_text(label, t.c_str());
        lv_point_t size;
        lv_label_get_text_size(label, LV_COORD_MAX, &size);
        return static_cast<int>(size.x);
    });
    lv_label_set_text(label, out.text.c_str());
    lv_obj_update_layout(label);
    hx.refresh();
    lv_area_t a;
    lv_obj_get_coords(label, &a);
    for (int y = a.y1; y <= a.y2; ++y)
        for (int x = a.x1; x <= a.x2; ++x) {
            const uint32_t p = snap.argb[static_cast<size_t>(y) * 1920 + static_cast<size_t>(x)];
            const uint32_t q = hx.pixel(static_cast<lv_coord_t>(x), static_cast<lv_coord_t>(y));
            int d = 0;
            for (int shift : {0, 8, 16})
                d += std::abs(static_cast<int>((p >> shift) & 0xFF) -
                              static_cast<int>((q >> shift) & 0xFF));
            out.differing += d > 96;
            ++out.area;
        }
    return out;
}
RowDrawing first_row_drawn(const Snap& snap, const NdiSourceRow& row) {
    return row_drawn(snap, row, 0);
}

// Eight sources that send no picture beside one with a long name: the search's probes would take
// longer than the page waits. The list comes within the wait and fills the rows (never the empty
// look while sources exist); the long-named source chosen and gone, its row says "lost" with its
// reason, the name giving way.
TEST(NdiPageE2e, ASlowSearchFillsTheListAndALongNamedLostSourceSaysSo) {
    panel_testing::GuiDriveSandbox box("ndislow", true);
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    const std::string name =
        "Studio Camera North Balcony Wide Shot Over The Main Stage (Operator 2)";
    ndi_test::write_source(box.root(), "a", name, ndi_test::tiny_h264(30), "", "640x360", "",
                           "192.0.2.21:5961");
    for (int i = 0; i < 8; ++i)
        ndi_test::write_source(box.root(), "q" + std::to_string(i), "Quiet " + std::to_string(i),
                               "", "", "64x32", "", "192.0.2." + std::to_string(30 + i) + ":5961");
    const std::string dir = box.dir().path() + "/";
    ASSERT_TRUE(box.begin()) << box.output();
    Snap list, chosen;
    EXPECT_TRUE(search_until_listed(box, dir, list))
        << "the search ended without the list the engine found\n"
        << box.output();
    ASSERT_TRUE(box.send(std::string(kChooseFirst) + "snap " + dir + "chosen.png\n"));
    ASSERT_TRUE(box.said("snap " + dir + "chosen.png", seconds(300))) << box.output();
    ASSERT_TRUE(chosen.read(dir + "chosen.png"));
    EXPECT_GT(chosen.green(kRow1), 20000) << "the first row is marked chosen";
    EXPECT_TRUE(testing_support::wait_until(
        [&] { return box.output().find("start ndi index:0, name:" + name) != std::string::npos; },
        seconds(30)))
        << box.output();

    ndi_test::remove_source(box.root(), "a");
    EXPECT_TRUE(testing_support::wait_until(
        [&] {
            return box.output().find("NDI source \"" + name +
                                     "\" (192.0.2.21:5961) lost: gone from the network") !=
                   std::string::npos;
        },
        seconds(60)))
        << box.output();
    const NdiSourceRow lost_row{"  1. ", name, " - lost", "gone from the network", ""};
    const NdiSourceRow plain_row{"  1. ", name, "", "", ""};
    Snap lost;
    RowDrawing drawn;
    int snaps = 0;
    EXPECT_TRUE(testing_support::wait_until(
        [&] {
            const std::string png = dir + "lost-" + std::to_string(snaps++) + ".png";
            box.send("snap " + png + "\n");
            if (!box.said("snap " + png, seconds(60)) || !lost.read(png)) return false;
            drawn = first_row_drawn(lost, lost_row);
            return drawn.differing * 20 <= drawn.area;
        },
        seconds(60)))
        << "the chosen row does not read \"" << drawn.text << "\": " << drawn.differing << " of "
        << drawn.area << " pixels differ";
    EXPECT_NE(drawn.text.find(" - lost (gone from the network)"), std::string::npos) << drawn.text;
    EXPECT_NE(drawn.text.find("..."), std::string::npos) << "the name gives way: " << drawn.text;
    // The comparison tells texts apart: the row without its state does not match the picture.
    const RowDrawing plain = first_row_drawn(lost, plain_row);
    EXPECT_GT(plain.differing, 3 * drawn.differing + 100) << plain.text;
    EXPECT_EQ(box.end(seconds(60)), 0) << box.output();
}

// Two sources of one long name at two addresses: their rows read apart (the names give way, the
// addresses stay whole); the second chosen and gone, its row keeps its address and says it is
// lost. APPLIANCE_KEEP_SNAPS=DIR keeps the list's picture there (ndi-two-long-names.png).
TEST(NdiPageE2e, TwoLongSourcesOfOneNameKeepTheirAddressesWhole) {
    panel_testing::GuiDriveSandbox box("ndilong", true);
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    const std::string name = "Studio Camera With A Rather Long Name For The Row Of The List";
    const std::string video = ndi_test::tiny_h264(30);
    ndi_test::write_source(box.root(), "a", name, video, "", "640x360", "", "192.0.2.11:5961");
    ndi_test::write_source(box.root(), "b", name, video, "", "640x360", "", "192.0.2.12:5961");
    const std::string dir = box.dir().path() + "/";
    ASSERT_TRUE(box.begin()) << box.output();
    Snap list, chosen;
    ASSERT_TRUE(search_until_listed(box, dir, list)) << box.output();
    if (const char* keep = std::getenv("APPLIANCE_KEEP_SNAPS")) {
        lvgl_testkit::write_png(std::string(keep) + "/ndi-two-long-names.png", list.argb.data(),
                                1920, 1080, 1920);
    }
    // Both rows drawn alike (neither chosen): past their numbers they differ only by what tells
    // them apart, the addresses at their ends.
    int apart = 0;
    for (int y = 0; y <= kRow1.y2 - kRow1.y1; ++y)
        for (int x = 80; x <= kRow1.x2 - kRow1.x1; ++x) {
            const size_t one = static_cast<size_t>(kRow1.y1 + y) * 1920 + kRow1.x1 + x;
            const size_t two = static_cast<size_t>(kRow2.y1 + y) * 1920 + kRow2.x1 + x;
            apart += (list.argb[one] & 0xFFFFFF) != (list.argb[two] & 0xFFFFFF);
        }
    EXPECT_GT(apart, 100) << "the two rows read alike past their numbers";

    ASSERT_TRUE(box.send(std::string(kChooseSecond) + "snap " + dir + "chosen.png\n"));
    ASSERT_TRUE(box.said("snap " + dir + "chosen.png", seconds(300))) << box.output();
    ASSERT_TRUE(chosen.read(dir + "chosen.png"));
    EXPECT_TRUE(testing_support::wait_until(
        [&] {
            return box.output().find("start ndi index:0, name:" + name +
                                     ", address:192.0.2.12:5961") != std::string::npos;
        },
        seconds(30)))
        << box.output();
    const NdiSourceRow second{"  2. ", name, "", "", " (192.0.2.12:5961)"};
    const RowDrawing drawn = row_drawn(chosen, second, 1);
    EXPECT_LE(drawn.differing * 20, drawn.area)
        << "the chosen row does not read \"" << drawn.text << "\"";
    EXPECT_NE(drawn.text.find("... (192.0.2.12:5961)"), std::string::npos) << drawn.text;

    ndi_test::remove_source(box.root(), "b");
    const NdiSourceRow lost_row{"  2. ", name, " - lost", "gone from the network",
                                " (192.0.2.12:5961)"};
    Snap lost;
    RowDrawing lost_drawn;
    int snaps = 0;
    EXPECT_TRUE(testing_support::wait_until(
        [&] {
            const std::string png = dir + "lost-" + std::to_string(snaps++) + ".png";
            box.send("snap " + png + "\n");
            if (!box.said("snap " + png, seconds(60)) || !lost.read(png)) return false;
            lost_drawn = row_drawn(lost, lost_row, 1);
            return lost_drawn.differing * 20 <= lost_drawn.area;
        },
        seconds(90)))
        << "the chosen row does not read \"" << lost_drawn.text << "\": " << lost_drawn.differing
        << " of " << lost_drawn.area << " pixels differ";
    EXPECT_NE(lost_drawn.text.find("... (192.0.2.12:5961) - lost (gone from the network)"),
              std::string::npos)
        << lost_drawn.text;
    EXPECT_EQ(box.end(seconds(60)), 0) << box.output();
}

}  // namespace
