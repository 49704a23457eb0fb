// The screen_snapshot tool end to end: listings, pictures, field options and unknown names.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <sstream>
#include <string>
#include <vector>

#include "panelui/gui/screens/artwork/images.h"
#include "panelui/tests/support/screens_fixture.h"
#include "platform/lvgl/testkit/png_io.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::ChildProcess;
using testing_support::TempDir;

// Result of one run. exit_code is -1 when the process did not end by exiting, for example after a
// signal, so it matches neither the 0 nor the 2 that the tests expect.
struct ToolRun {
    int exit_code;
    std::string output;  // standard output and error
};

class ScreenSnapshotTest : public ::testing::Test {
  protected:
    // args comes by value because the tool's path is put in front of it. The checks are EXPECT and
    // not ASSERT, since a fatal assertion only compiles in a function returning void; after a
    // failure the caller still gets a ToolRun to compare.
    ToolRun run(std::vector<std::string> args) {
        args.insert(args.begin(), testing_support::build_dir() + "/bin/screen_snapshot");
        ChildProcess p;
        // A test may run the tool more than once; the counter gives each run its own log, log1.txt
        // first.
        std::string log = dir.path() + "/log" + std::to_string(++runs) + ".txt";
        EXPECT_TRUE(p.start(args, {}, log));
        int status = p.wait_exit(std::chrono::seconds(60));
        EXPECT_TRUE(WIFEXITED(status)) << status;
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, p.output()};
    }

    std::string out(const char* name) const { return dir.path() + "/" + name; }

    // Fails for a picture of another size as well as for an unreadable one, because at() relies on
    // rows of exactly 1920 pixels.
    bool read(const std::string& path, std::vector<uint32_t>* px) const {
        int w = 0, h = 0;
        return lvgl_testkit::read_png(path, px, &w, &h) && w == 1920 && h == 1080;
    }

    // Pixels lie row by row as 0xAARRGGBB: (300, 200) is index 200 * 1920 + 300 = 384300. The
    // range is not checked, so x must stay within 0 to 1919 and y within 0 to 1079.
    static uint32_t at(const std::vector<uint32_t>& px, int x, int y) {
        return px[(size_t)y * 1920 + x];
    }

    TempDir dir;
    int runs = 0;
};

// A newline at the end of the text adds no empty last line, so the size equals the number of lines
// printed.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

TEST_F(ScreenSnapshotTest, ListsScreensInRecordOrderWithTheirWidgetCounts) {
    ToolRun r = run({"--list"});
    ASSERT_EQ(r.exit_code, 0);
    auto lines = lines_of(r.output);
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[0], "home 69");
    EXPECT_EQ(lines[2], "input 79");
    // The same number of lines is expected from --fields for this screen further down; a widget
    // added to the screen changes both.
    EXPECT_EQ(lines[6], "output 180");
    EXPECT_EQ(lines[7], "record_config 133");
    EXPECT_EQ(lines[1], "tips 16");
    EXPECT_EQ(lines[12], "setting 269");
    EXPECT_EQ(lines[14], "icons 59");
    EXPECT_EQ(lines[22], "glyphs 5");
}

// Help wins over an incomplete command line: home alone lacks its output file and exits with 2,
// while home --help exits with 0 and must not complain about the file.
TEST_F(ScreenSnapshotTest, HelpPrintsUsageAndABadLineSaysWhy) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* says;
    } cases[] = {
        {{"--help"}, 0, "usage: screen_snapshot"},
        {{"home", "--help"}, 0, "usage: screen_snapshot"},
        {{"-h"}, 0, "usage: screen_snapshot"},
        {{"home"}, 2, "missing output file"},
    };
    for (const Case& c : cases) {
        ToolRun r = run(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0];
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        if (c.exit_code == 0) {
            EXPECT_EQ(r.output.find("missing"), std::string::npos) << r.output;
        }
    }
}

TEST_F(ScreenSnapshotTest, ListsFieldsWithKindPlaceAndVisibility) {
    ToolRun r = run({"--fields", "output"});
    ASSERT_EQ(r.exit_code, 0);
    auto lines = lines_of(r.output);
    ASSERT_EQ(lines.size(), 180u);
    EXPECT_EQ(lines[0], "output_frame_cont cont 0 0 1920 1080 shown");
    EXPECT_EQ(lines[6], "output_preview_label label 386 498 186 32 shown");
    // Searched in the whole text, so the place in the list is left open; the closing newline makes
    // sure the line ends after the visibility. The last search stops after the kind and leaves the
    // geometry open too.
    EXPECT_NE(r.output.find("output_rate_low_btn btn 1004 676 868 118 shown\n"), std::string::npos);
    EXPECT_NE(r.output.find("output_format_cont cont 960 540 960 540 hidden\n"), std::string::npos);
    EXPECT_NE(r.output.find("output_frame_line_3 line "), std::string::npos);
}

TEST_F(ScreenSnapshotTest, WritesTheScreenOverTransparencyOrOverAMultiview) {
    ASSERT_EQ(run({"home", out("home.png")}).exit_code, 0);
    std::vector<uint32_t> px;
    ASSERT_TRUE(read(out("home.png"), &px));
    EXPECT_EQ(at(px, 300, 200) >> 24, 0u) << "preview window: transparent";
    EXPECT_EQ(at(px, 1700, 1000), 0xFF292929u) << "menu panel 2";
    EXPECT_EQ(at(px, 2, 2), 0xFF808080u) << "frame";

    ASSERT_EQ(run({"home", out("home_bd.png"), "--backdrop"}).exit_code, 0);
    ASSERT_TRUE(read(out("home_bd.png"), &px));
    EXPECT_EQ(at(px, 300, 200) >> 24, 255u);
    EXPECT_NE(at(px, 300, 200), at(px, 1500, 200)) << "preview and programme differ";
    EXPECT_EQ(at(px, 1700, 1000), 0xFF292929u);
}

TEST_F(ScreenSnapshotTest, AppliesShowHideAndStateByFieldName) {
    ASSERT_EQ(run({"home", out("open.png"), "--hide", "home_menu_2_cont"}).exit_code, 0);
    std::vector<uint32_t> px;
    ASSERT_TRUE(read(out("open.png"), &px));
    // The test above finds 0xFF292929 at this very point while the panel shows, so another colour
    // means it is gone.
    EXPECT_NE(at(px, 1700, 1000), 0xFF292929u) << "panel 2 hidden";

    // The test pattern panel with its switch checked: the indicator shows green.
    ASSERT_EQ(run({"output", out("bars.png"), "--show", "test_pattern_cont", "--state",
                   "output_color_bar_sw=checked"})
                  .exit_code,
              0);
    ASSERT_TRUE(read(out("bars.png"), &px));
    // Panel origin, 2 px border, offset inside the panel and 40 px further in: the pixel is (1666,
    // 783).
    uint32_t track = at(px, 960 + 2 + 664 + 40, 540 + 2 + 201 + 40);
    // Green is compared with red rather than with a fixed colour, so the exact shade may change.
    EXPECT_GT((track >> 8) & 0xFF, (track >> 16) & 0xFF) << std::hex << track;
}

TEST_F(ScreenSnapshotTest, ShowsAMarkedEffectAndThePickerOverThePreview) {
    // The top-left effect button pressed, as the page marks the current effect: light picture.
    ASSERT_EQ(run({"effect", out("e.png"), "--state", "effect_wipe_down_imgbtn=pressed"}).exit_code,
              0);
    std::vector<uint32_t> px;
    ASSERT_TRUE(read(out("e.png"), &px));
    // At a point where both pictures agree, the check below would pass for either of them. A
    // negative x means that no differing point was found.
    lv_point_t p =
        point_where_images_differ(&img_effect_wipe_down_dark, &img_effect_wipe_down_light);
    ASSERT_GE(p.x, 0);
    const int x0 = 2 + 72, y0 = 540 + 2 + 168;  // inside the panel's border
    EXPECT_EQ(at(px, x0 + p.x, y0 + p.y), image_pixel(&img_effect_wipe_down_light, p.x, p.y));
    EXPECT_EQ(at(px, x0 + 184 + p.x, y0 + p.y), image_pixel(&img_effect_wipe_right_dark, p.x, p.y))
        << "its neighbour stays dark";

    // The picker marker, a white frame over the preview picture.
    ASSERT_EQ(run({"chroma_key", out("k.png"), "--backdrop"}).exit_code, 0);
    ASSERT_TRUE(read(out("k.png"), &px));
    EXPECT_EQ(at(px, 480 + 20, 270 + 3), 0xFFFFFFFFu);
    uint32_t inside = at(px, 480 + 20, 270 + 20);
    EXPECT_EQ(inside >> 24, 255u);
    EXPECT_NE(inside, 0xFFFFFFFFu) << "the preview shows through the marker";
}

// An unknown screen or field is answered with the valid names, a bad state or option with the
// usage text. The cases can share a.png because none of them may create it.
TEST_F(ScreenSnapshotTest, UnknownNamesAreListedAndNoFileIsWritten) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* listed;
    } cases[] = {
        {"screen", {"nosuch", out("a.png")}, "record_config"},
        {"field", {"output", out("a.png"), "--show", "nosuch_cont"}, "output_rate_low_btn"},
        {"state", {"output", out("a.png"), "--state", "output_stream_sw=on"}, "usage"},
        {"option", {"output", out("a.png"), "--zoom"}, "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun r = run(c.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.output.find(c.listed), std::string::npos) << r.output;
        EXPECT_FALSE(dir.exists("a.png"));
    }
}

// With the cloud panel out of the way the settings screen shows the reset ring at 20 %: green
// from 12 o'clock to about 2 o'clock, grey beyond.
TEST_F(ScreenSnapshotTest, SettingWithoutTheCloudPanelShowsTheResetRing) {
    ASSERT_EQ(run({"setting", out("s.png"), "--hide", "setting_cloud_cont"}).exit_code, 0);
    std::vector<uint32_t> px;
    ASSERT_TRUE(read(out("s.png"), &px));
    // The ring: 150 px at (366, 22) in the progress view (38, 144) of the panel at (960, 540),
    // each inside a 2 px border; the middle of the 20 px ring lies 65 px from the centre.
    const int cx = 960 + 2 + 38 + 366 + 75, cy = 540 + 2 + 144 + 22 + 75;
    // 20 % of the circle is 72 degrees, so 36 lies in the middle of the green part. The offset
    // (38, -53) is about 65 px long, the middle of the ring's width; the mask drops the alpha
    // byte.
    EXPECT_EQ(at(px, cx + 38, cy - 53) & 0xFFFFFF, 0x32FF00u) << "36 degrees: green";
    EXPECT_EQ(at(px, cx + 62, cy + 20) & 0xFFFFFF, 0x95979Eu) << "108 degrees: grey";
    EXPECT_EQ(at(px, cx, cy + 65) & 0xFFFFFF, 0x95979Eu) << "180 degrees: grey";
}

}  // namespace
