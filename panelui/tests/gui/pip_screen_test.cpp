// The PIP screen as built: the presets (plain buttons, light picture when checked, no border),
// their irregular first row, and the switch and chevron that take the touches over their rows.
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/tests/support/screens_fixture.h"

namespace {

// Checks the built screen by its drawn pixels and by the events its widgets get, with the screen
// shown by the constructor before either test runs. The preset test walks the table below and
// compares each button on screen with its dark picture, then with its light one once the checked
// state is set. The touch test logs the rows together with the controls lying on them, so a tap
// that reached the wrong one shows up in the log.
class PipScreenTest : public ScreensTest {
  protected:
    PipScreenTest() {
        start_gui();
        show(ui->pip_scr);
    }

    static lv_point_t centre(lv_obj_t* obj) {
        lv_area_t a = area(obj);
        return {(lv_coord_t)((a.x1 + a.x2) / 2), (lv_coord_t)((a.y1 + a.y2) / 2)};
    }
};

// The position is relative to the parent, as lv_obj_get_x returns it; the pixel checks use the
// button's screen area instead.
struct Preset {
    const char* field;
    lv_coord_t x, y;
    const lv_img_dsc_t* dark;
    const lv_img_dsc_t* light;
};
// Columns are 170 apart and the second row reuses the first two. The tops 192 and 200 in the first
// row are intended values, not to be evened out to 195.
const Preset kPresets[] = {
    {"pip_top_left_btn", 1040, 195, &img_pip_top_left_dark, &img_pip_top_left_light},
    {"pip_top_right_btn", 1210, 195, &img_pip_top_right_dark, &img_pip_top_right_light},
    {"pip_bottom_left_btn", 1380, 195, &img_pip_bottom_left_dark, &img_pip_bottom_left_light},
    {"pip_bottom_right_btn", 1550, 192, &img_pip_bottom_right_dark, &img_pip_bottom_right_light},
    {"pip_center_btn", 1720, 200, &img_pip_center_dark, &img_pip_center_light},
    {"pip_fullscreen_btn", 1040, 370, &img_pip_fullscreen_dark, &img_pip_fullscreen_light},
    {"pip_side_by_side_btn", 1210, 370, &img_pip_side_by_side_dark, &img_pip_side_by_side_light},
};

TEST_F(PipScreenTest, CheckedPresetShowsItsLightPictureWithoutBorder) {
    for (const Preset& p : kPresets) {
        SCOPED_TRACE(p.field);
        lv_obj_t* b = field(p.field);
        EXPECT_EQ(lv_obj_get_x(b), p.x);
        EXPECT_EQ(lv_obj_get_y(b), p.y);
        // Without this flag LVGL does not toggle the checked state on a tap, so the state changes
        // only when code sets it.
        EXPECT_FALSE(lv_obj_has_flag(b, LV_OBJ_FLAG_CHECKABLE));
        // At a pixel equal in both pictures the comparisons below would pass whichever one was
        // drawn.
        lv_point_t at = point_where_images_differ(p.dark, p.light);
        ASSERT_GE(at.x, 0);
        lv_area_t a = area(b);
        hx.run(20);
        EXPECT_EQ(hx.pixel((lv_coord_t)(a.x1 + at.x), (lv_coord_t)(a.y1 + at.y)),
                  image_pixel(p.dark, at.x, at.y));

        // Set directly, without a tap, so only the style for the state is tested; the run after it
        // lets the screen redraw before pixels are read.
        lv_obj_add_state(b, LV_STATE_CHECKED);
        hx.run(20);
        EXPECT_EQ(lv_obj_get_style_border_width(b, LV_PART_MAIN), 0);
        EXPECT_EQ(lv_obj_get_style_radius(b, LV_PART_MAIN), 20);
        EXPECT_EQ(hx.pixel((lv_coord_t)(a.x1 + at.x), (lv_coord_t)(a.y1 + at.y)),
                  image_pixel(p.light, at.x, at.y));
        // Along the top edge the picture itself shows, not a frame.
        for (int x : {30, 60, 90}) {
            // A pixel that is not fully opaque is blended with what lies behind it and would not
            // match the picture. The columns start at 30, clear of the corner radius of 20.
            if (image_pixel(p.light, x, 2) >> 24 != 0xFF) continue;
            EXPECT_EQ(hx.pixel((lv_coord_t)(a.x1 + x), (lv_coord_t)(a.y1 + 2)),
                      image_pixel(p.light, x, 2));
        }
        lv_obj_clear_state(b, LV_STATE_CHECKED);
    }
}

TEST_F(PipScreenTest, SwitchAndChevronTakeTheTapsOverTheirRows) {
    log.watch(ui->pip_enable_btn, "enable_row");
    log.watch(ui->pip_enable_sw, "switch");
    log.watch(ui->pip_adjust_btn, "adjust_row");
    log.watch(ui->pip_adjust_imgbtn, "chevron");
    struct Case {
        lv_obj_t* tapped;
        const char* clicked;
    } cases[] = {
        {ui->pip_enable_sw, "switch:CLICKED"},
        {ui->pip_adjust_imgbtn, "chevron:CLICKED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicked);
        log.clear();
        lv_point_t p = centre(c.tapped);
        hx.tap(p.x, p.y);
        std::vector<std::string> clicks;
        for (const std::string& l : log.lines())
            if (l.find(":CLICKED") != std::string::npos) clicks.push_back(l);
        // Comparing the whole list also proves that the row underneath got no click of its own.
        EXPECT_EQ(clicks, std::vector<std::string>{c.clicked});
    }
    EXPECT_TRUE(lv_obj_has_state(ui->pip_enable_sw, LV_STATE_CHECKED)) << "the switch toggled";
    // Left of them the rows take the touch.
    lv_area_t row = area(ui->pip_adjust_btn);
    EXPECT_EQ(touched((lv_coord_t)(row.x1 + 200), (lv_coord_t)(row.y1 + 70)), ui->pip_adjust_btn);
    EXPECT_FALSE(lv_obj_has_state(ui->pip_adjust_btn, LV_STATE_DISABLED));
    // The row is enabled in the built screen, so the test disables it to read that style; the mask
    // drops the colour's top byte and leaves red, green and blue.
    lv_obj_add_state(ui->pip_adjust_btn, LV_STATE_DISABLED);
    EXPECT_EQ(lv_obj_get_style_bg_color(ui->pip_adjust_btn, LV_PART_MAIN).full & 0xFFFFFF,
              0x616161u)
        << "its disabled look is set up";
}

}  // namespace
