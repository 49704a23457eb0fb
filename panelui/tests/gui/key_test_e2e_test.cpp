// The key test end to end: gui_drive runs the control program in a sandbox with the fake mixer
// peer, opens SETTINGS from the home menu, walks with the encoder to Button Test and enters it
// (key-test mode on; the push's release already comes to the key test), then presses TAKE and PVW-2
// and moves the T-bar and fader 3 through the keypad board's pty, snapping the overlay after each.
// Each snap's key-test label must show the name or value as the settings screen draws it: the
// label's area is compared with the same screen built here with that text.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "panelui/tests/support/panel_program.h"
#include "panelui/tests/support/screens_fixture.h"
#include "platform/lvgl/testkit/png_io.h"

namespace {

constexpr std::chrono::seconds kDriveWait(400);

using Pixels = std::vector<uint32_t>;

Pixels crop(const Pixels& frame, int width, const lv_area_t& a) {
    Pixels out;
    for (lv_coord_t y = a.y1; y <= a.y2; ++y)
        for (lv_coord_t x = a.x1; x <= a.x2; ++x)
            out.push_back(frame[static_cast<size_t>(y) * width + x]);
    return out;
}

class KeyTestE2e : public ScreensTest {};

TEST_F(KeyTestE2e, TheLabelShowsEachKeyAndValueFromTheBoard) {
    panel_testing::GuiDriveSandbox box("kpanel");
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    const std::string shots = box.dir().path() + "/";
    struct Case {
        const char* input;  // a gui_drive step through the board
        const char* shown;
        const char* shot;
    };
    const Case cases[] = {
        {"key TAKE", "TAKE", "take.png"},
        {"key PVW-2", "PVW-2", "pvw2.png"},
        {"tbar 700", "T-Bar:700", "tbar.png"},
        {"fader 3 512", "AUDIO_3:51", "fader.png"},
    };
    // SETTINGS from the home menu's second page; seven turns from Language reach Button Test, the
    // push enters it. "changed" waits until the program has drawn each input's effect.
    const std::string changed = "\nchanged 60000\n";
    std::string steps =
        "ready\nkey MENU" + changed + "swipe left" + changed + "tap 806 932" + changed;
    for (int turn = 0; turn < 7; ++turn)
        steps += "turn 1" + changed;
    steps += "push" + changed + "snap " + shots + "entered.png\n";
    for (const Case& c : cases)
        steps += std::string(c.input) + changed + "snap " + shots + c.shot + "\n";
    ASSERT_EQ(box.drive(steps, kDriveWait), 0) << box.output();

    // The same screen here, its button test panel shown alone.
    start_gui();
    show(ui->setting_scr);
    for (lv_obj_t* panel :
         {ui->setting_language_cont, ui->setting_version_cont, ui->setting_cloud_cont,
          ui->setting_ip_cont, ui->setting_time_cont, ui->setting_fan_cont, ui->setting_tbar_cont,
          ui->setting_update_cont, ui->setting_reset_cont})
        lv_obj_add_flag(panel, LV_OBJ_FLAG_HIDDEN);
    lv_obj_clear_flag(ui->setting_button_test_cont, LV_OBJ_FLAG_HIDDEN);
    const lv_area_t label = area(ui->setting_key_name_label);
    const std::string as_built = lv_label_get_text(ui->setting_key_name_label);
    auto drawn_here = [&](const char* text) {
        lv_label_set_text(ui->setting_key_name_label, text);
        hx.run(10);
        return crop(hx.frame(), hx.width(), label);
    };
    auto snapped = [&](const std::string& shot) {
        Pixels px;
        int w = 0, h = 0;
        EXPECT_TRUE(lvgl_testkit::read_png(shots + shot, &px, &w, &h)) << shot;
        return w == hx.width() && h == hx.height() ? crop(px, w, label) : Pixels{};
    };
    // The push that entered the panel: its release shows ENTER when the program had entered
    // key-test mode before it took the release; a busy main loop may take the press and the
    // release in one pass, before the panel is entered, and then the label stays as built.
    const Pixels entered = snapped("entered.png");
    EXPECT_TRUE(lvgl_testkit::pixels_matching(entered, drawn_here("ENTER"), 8) >= 0.99 ||
                lvgl_testkit::pixels_matching(entered, drawn_here(as_built.c_str()), 8) >= 0.99)
        << "the button test panel is not shown as entered";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Pixels got = snapped(c.shot);
        EXPECT_GE(lvgl_testkit::pixels_matching(got, drawn_here(c.shown), 8), 0.99)
            << "the label does not read " << c.shown << " (" << shots << c.shot << ")";
        EXPECT_LT(lvgl_testkit::pixels_matching(got, drawn_here(""), 8), 0.99)
            << "the label is empty";
    }
}

}  // namespace
