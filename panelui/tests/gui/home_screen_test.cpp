// The home screen as built: menu panels, the numbers its layout fixes, touches and swipes.
#include <algorithm>

#include "panelui/tests/support/screens_fixture.h"

namespace {

// Shows the home screen without the page reset and menu calls the page tests make, so the tests
// see the widgets as they were built, with the second menu panel open.
class HomeScreenTest : public ScreensTest {
  protected:
    HomeScreenTest() {
        start_gui();
        show(ui->home_scr);
    }
};

TEST_F(HomeScreenTest, PanelTwoShownPanelOneHidden) {
    EXPECT_FALSE(lv_obj_has_flag(ui->home_menu_2_cont, LV_OBJ_FLAG_HIDDEN));
    EXPECT_TRUE(lv_obj_has_flag(ui->home_menu_1_cont, LV_OBJ_FLAG_HIDDEN));
    // Panel 2 covers the lower row of the multiview.
    lv_area_t a = area(ui->home_menu_2_cont);
    // LVGL areas include both ends, so 810 to 1079 is 270 rows, the lowest quarter of a 1080-line
    // screen.
    EXPECT_EQ(a.y1, 810);
    EXPECT_EQ(a.y2, 1079);
    EXPECT_EQ(lv_area_get_width(&a), 1920);
    EXPECT_EQ(hx.pixel(1700, 1000), 0xFF292929u) << "panel 2 background over the status cell";
}

TEST_F(HomeScreenTest, LayoutNumbers) {
    struct Case {
        const char* name;
        lv_obj_t* obj;
        lv_coord_t x, y, w, h;  // relative to the parent
    } cases[] = {
        {"PTZ stands one pixel lower", ui->home_menu_ptz_imgbtn, 1680, 61, 120, 120},
        {"EFFECT", ui->home_menu_effect_imgbtn, 1368, 60, 120, 120},
        {"SETTINGS caption is wider and starts left", ui->home_menu_settings_label, 726, 200, 160,
         28},
        {"KEY caption", ui->home_menu_key_label, 432, 200, 120, 28},
        {"IN 5 name", ui->home_in5_name_label, 150, 1008, 186, 32},
        {"REC", ui->home_rec_label, 1545, 961, 270, 48},
        {"window 4", ui->home_in4_window_btn, 1439, 539, 478, 272},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // LVGL works out positions lazily. Without this call the getters could still return values
        // from before the last layout pass.
        lv_obj_update_layout(ui->home_scr);
        EXPECT_EQ(lv_obj_get_x(c.obj), c.x);
        EXPECT_EQ(lv_obj_get_y(c.obj), c.y);
        EXPECT_EQ(lv_obj_get_width(c.obj), c.w);
        EXPECT_EQ(lv_obj_get_height(c.obj), c.h);
    }
    // area() gives screen coordinates while the table holds parent ones. The two agree here only
    // because the label's parent starts at the screen's corner.
    lv_area_t in5 = area(ui->home_in5_name_label);
    EXPECT_EQ(in5.x1, 150) << "on the screen, not inside the frame";
    EXPECT_EQ(in5.y1, 1008);
    EXPECT_STREQ(lv_label_get_text(ui->home_rec_time_label), "000:00:00");
    EXPECT_TRUE(lv_obj_has_flag(ui->home_menu_input_imgbtn, LV_OBJ_FLAG_CHECKABLE));
}

TEST_F(HomeScreenTest, TapInAnInputCellReachesItsWindowButton) {
    // Cells 5 and 6 lie in the rows the panel covers, so it would take their touches if it stayed
    // open.
    lv_obj_add_flag(ui->home_menu_2_cont, LV_OBJ_FLAG_HIDDEN);  // menu closed, as the page does
    lv_obj_t* const windows[6] = {ui->home_in1_window_btn, ui->home_in2_window_btn,
                                  ui->home_in3_window_btn, ui->home_in4_window_btn,
                                  ui->home_in5_window_btn, ui->home_in6_window_btn};
    // The cells are 480 x 270, with the two rows of inputs starting at y 540 and 810. The first
    // centre is therefore 480 / 2 = 240 and 540 + 135 = 675, the second row's y 810 + 135 = 945.
    const lv_point_t centres[6] = {{240, 675},  {720, 675}, {1200, 675},
                                   {1680, 675}, {240, 945}, {720, 945}};
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(touched(centres[n].x, centres[n].y), windows[n]) << "cell " << n + 1;

    log.watch(ui->home_in3_window_btn, "in3");
    // Off centre but still within cell 3, which spans x 960 to 1439 and y 540 to 809. A tap logs
    // other events too, so the click is searched for rather than compared with the whole log.
    hx.tap(1100, 600);
    auto& lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "in3:CLICKED"), lines.end());

    // With the menu open, panel 2 takes the touches of the lower row.
    lv_obj_clear_flag(ui->home_menu_2_cont, LV_OBJ_FLAG_HIDDEN);
    lv_obj_t* hit = touched(240, 945);
    // The touch may land on the panel or on a widget in it; either way the window below does not
    // get it.
    EXPECT_TRUE(hit == ui->home_menu_2_cont || lv_obj_get_parent(hit) == ui->home_menu_2_cont);
}

TEST_F(HomeScreenTest, SwipeOverTheFrameGivesAGestureOnTheScreen) {
    log.watch(ui->home_scr, "home");
    hx.press(200, 250);
    hx.run(60);
    // LVGL recognises a gesture from movement seen between reads of a held pointer. The finger
    // therefore goes in ten steps of 60 pixels, each followed by time for a read, and is released
    // only afterwards.
    for (lv_coord_t x = 260; x <= 800; x += 60) {
        hx.move_to(x, 250);
        hx.run(50);
    }
    hx.release();
    hx.run(100);
    auto& lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "home:GESTURE"), lines.end());
    EXPECT_EQ(lv_indev_get_gesture_dir(hx.pointer()), LV_DIR_RIGHT);
}

}  // namespace
