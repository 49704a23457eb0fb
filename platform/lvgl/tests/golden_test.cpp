// Golden pictures: a few widgets rendered and compared with reviewed PNG files, with a small
// tolerance. LVGL_UPDATE_GOLDEN=1 writes the files anew (look at them before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/lvgl/testkit/lvgl_testkit.h"
#include "platform/testing/sandbox.h"

namespace {

// Draws one fixed scene of widgets into a 320 by 240 harness and compares it with a stored
// picture. The same path serves the writing and the comparing run, so an update replaces exactly
// the file that later runs read. A writing run ends as skipped, and a comparing run checks the
// size before it looks at pixels.
std::string golden_path(const char* name) {
    return testing_support::source_dir() + "/platform/lvgl/tests/golden/" + name;
}

void build_widgets(lv_obj_t* scr) {
    lv_obj_t* panel = lv_obj_create(scr);
    lv_obj_set_pos(panel, 10, 10);
    lv_obj_set_size(panel, 300, 220);
    lv_obj_set_style_bg_color(panel, lv_color_hex(0x3F3F3F), 0);
    lv_obj_set_style_bg_opa(panel, LV_OPA_80, 0);
    lv_obj_set_style_border_width(panel, 2, 0);
    lv_obj_set_style_border_color(panel, lv_color_hex(0x2195F6), 0);
    lv_obj_set_style_radius(panel, 20, 0);

    lv_obj_t* btn = lv_btn_create(panel);
    lv_obj_set_pos(btn, 20, 20);
    lv_obj_set_size(btn, 120, 50);
    lv_obj_set_style_radius(btn, 25, 0);
    lv_obj_set_style_bg_color(btn, lv_color_hex(0x2FDA64), 0);

    lv_obj_t* sw = lv_switch_create(panel);
    lv_obj_set_pos(sw, 170, 25);
    lv_obj_set_size(sw, 90, 44);
    lv_obj_add_state(sw, LV_STATE_CHECKED);

    lv_obj_t* slider = lv_slider_create(panel);
    lv_obj_set_pos(slider, 30, 110);
    lv_obj_set_size(slider, 120, 12);
    lv_slider_set_value(slider, 40, LV_ANIM_OFF);

    lv_obj_t* arc = lv_arc_create(panel);
    lv_obj_set_pos(arc, 180, 90);
    lv_obj_set_size(arc, 90, 90);
    lv_arc_set_value(arc, 65);

    // LVGL's line keeps the pointer to its points, so the array must outlive this function.
    static const lv_point_t pts[] = {{0, 0}, {110, 40}};
    lv_obj_t* line = lv_line_create(panel);
    lv_line_set_points(line, pts, 2);
    lv_obj_set_pos(line, 30, 150);
    lv_obj_set_style_line_width(line, 6, 0);
    lv_obj_set_style_line_rounded(line, true, 0);
    lv_obj_set_style_line_color(line, lv_color_hex(0xFFFFFF), 0);
}

TEST(LvGolden, WidgetsLookAsReviewed) {
    lvgl_testkit::Harness hx(320, 240);
    build_widgets(lv_scr_act());
    // The button took the focus when it joined the group; clearing the state keeps the focused
    // look out of the picture.
    lv_obj_clear_state(lv_group_get_focused(hx.group()), LV_STATE_FOCUSED);
    hx.run(20);
    std::string path = golden_path("widgets.png");
    if (getenv("LVGL_UPDATE_GOLDEN")) {
        ASSERT_TRUE(hx.save_png(path));
        // The skip leaves the test here, so a fresh file is not compared with the frame it came
        // from.
        GTEST_SKIP() << "wrote " << path;
    }
    std::vector<uint32_t> want;
    int w = 0, h = 0;
    ASSERT_TRUE(lvgl_testkit::read_png(path, &want, &w, &h)) << path;
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    // A share of 0.995 lets at most 384 of the 76800 pixels differ by more than the tolerance.
    EXPECT_GE(lvgl_testkit::pixels_matching(hx.frame(), want, 8), 0.995);
}

}  // namespace
