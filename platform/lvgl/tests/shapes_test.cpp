// Lines, arcs and spinners.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/lvgl/testkit/lvgl_testkit.h"

namespace {

// Draws lines, arcs and spinners on a 400 by 300 display and checks single pixels of the result,
// along with the arc's angles and value. A test builds an object on the active screen, runs the
// harness so that time passes and the frame is drawn, and then probes points just inside and just
// outside the expected edge. Pixels are 32-bit with alpha in the top byte, so an untouched spot
// can be told from a painted one.
class LvShapes : public ::testing::Test {
  protected:
    lvgl_testkit::Harness hx{400, 300};
    lv_obj_t* scr = lv_scr_act();
    // Alpha above 128 counts as ink, so a faint antialiased edge does not.
    bool inked(int x, int y) const { return (hx.pixel((lv_coord_t)x, (lv_coord_t)y) >> 24) > 128; }
};

TEST_F(LvShapes, VerticalLineIsCentredOnItsPointsAndMayStandOutOfItsBox) {
    // Static because lv_line keeps the pointer to the points and does not copy them.
    static const lv_point_t pts[] = {{0, 0}, {0, 200}};
    lv_obj_t* line = lv_line_create(scr);
    lv_obj_set_pos(line, 100, 20);
    // The box covers y 20 to 169 while the points run down to y 220, so the tail of the line must
    // be cut off.
    lv_obj_set_size(line, 8, 150);
    lv_line_set_points(line, pts, 2);
    lv_obj_set_style_line_width(line, 8, 0);
    lv_obj_set_style_line_color(line, lv_color_hex(0x808080), 0);
    hx.run(20);
    // A width of 8 centred on x = 100 covers 96 to 103, half of it left of the box.
    for (int x = 96; x <= 103; ++x)
        EXPECT_TRUE(inked(x, 100)) << x;
    EXPECT_FALSE(inked(95, 100));
    EXPECT_FALSE(inked(104, 100));
    EXPECT_EQ(hx.pixel(100, 100), 0xFF808080u);
    // Clipped to the box widened by the half width: nothing far below the object.
    EXPECT_FALSE(inked(100, 200));
}

TEST_F(LvShapes, RoundedEndsReachPastTheEndPoints) {
    static const lv_point_t pts[] = {{20, 20}, {120, 20}};
    lv_obj_t* line = lv_line_create(scr);
    lv_line_set_points(line, pts, 2);
    lv_obj_set_style_line_width(line, 10, 0);
    hx.run(20);
    // x = 17 lies 3 pixels before the first point. A flat end stops at 20, while a round cap of
    // radius 5 reaches back to about 15.
    EXPECT_FALSE(inked(17, 20));
    lv_obj_set_style_line_rounded(line, true, 0);
    hx.run(20);
    EXPECT_TRUE(inked(17, 20));
    EXPECT_TRUE(inked(122, 20));
}

// Which of the ring's angles (degrees clockwise from the right) are drawn at a radius.
bool arc_covers(const lvgl_testkit::Harness& hx, lv_obj_t* arc, double deg) {
    // x2 is the last pixel inside the object, hence the + 1: an arc from 100 to 299 gives a centre
    // of 200.
    lv_coord_t cx = (lv_coord_t)((arc->coords.x1 + arc->coords.x2 + 1) / 2);
    lv_coord_t cy = (lv_coord_t)((arc->coords.y1 + arc->coords.y2 + 1) / 2);
    // Samples 5 pixels in from the outer edge, so an arc 200 wide is probed at radius 95. Screen y
    // grows downwards, which makes growing angles run clockwise.
    double r = lv_obj_get_width(arc) / 2.0 - 5;
    double rad = deg * M_PI / 180;
    int x = (int)std::floor(cx + r * std::cos(rad)), y = (int)std::floor(cy + r * std::sin(rad));
    // Needs the exact opaque red, so a blended edge pixel counts as not drawn.
    return hx.pixel((lv_coord_t)x, (lv_coord_t)y) == 0xFFFF0000u;
}

TEST_F(LvShapes, ArcIndicatorFollowsValueAndRotation) {
    lv_obj_t* arc = lv_arc_create(scr);
    lv_obj_set_pos(arc, 100, 50);
    lv_obj_set_size(arc, 200, 200);
    lv_obj_set_style_arc_opa(arc, LV_OPA_TRANSP, LV_PART_MAIN);
    lv_obj_set_style_arc_color(arc, lv_color_hex(0xFF0000), LV_PART_INDICATOR);
    lv_obj_set_style_arc_rounded(arc, false, LV_PART_INDICATOR);
    lv_arc_set_mode(arc, LV_ARC_MODE_NORMAL);
    lv_arc_set_range(arc, 0, 100);
    lv_arc_set_bg_angles(arc, 0, 360);
    lv_arc_set_rotation(arc, 270);
    lv_arc_set_value(arc, 20);
    EXPECT_EQ(lv_arc_get_angle_start(arc), 0);
    // 20 of 100 is a fifth of 360 degrees, or 72. The reported angles leave out the rotation of
    // 270.
    EXPECT_EQ(lv_arc_get_angle_end(arc), 72);
    hx.run(20);
    // From the top (270) clockwise for 72 degrees.
    struct Probe {
        double deg;
        bool drawn;
    } probes[] = {{265, false}, {275, true}, {300, true}, {335, true}, {347, false}, {90, false}};
    // The indicator runs from 270 to 342. The probes stay at least 5 degrees away from both ends,
    // where rounding and antialiasing could decide the result.
    for (const auto& p : probes)
        EXPECT_EQ(arc_covers(hx, arc, p.deg), p.drawn) << p.deg;
    lv_arc_set_value(arc, 100);
    hx.run(20);
    for (double d : {0.0, 90.0, 180.0, 269.0})
        EXPECT_TRUE(arc_covers(hx, arc, d)) << d;
}

TEST_F(LvShapes, ArcJoinsTheGroupAndTheEncoderEditsIt) {
    lv_obj_t* arc = lv_arc_create(scr);
    lv_arc_set_range(arc, 0, 10);
    ASSERT_EQ(lv_group_get_focused(hx.group()), arc);
    // An encoder turn changes the value only in edit mode; otherwise it moves the focus within the
    // group.
    hx.click_encoder();
    ASSERT_TRUE(lv_group_get_editing(hx.group()));
    hx.turn(3);
    hx.run(60);
    EXPECT_EQ(lv_arc_get_value(arc), 3);
    hx.turn(-5);
    hx.run(60);
    EXPECT_EQ(lv_arc_get_value(arc), 0);  // held at the range
}

TEST_F(LvShapes, SpinnerTurnsOncePerPeriodAndTakesNoInput) {
    lv_obj_t* sp = lv_spinner_create(scr, 1000, 60);
    EXPECT_EQ(lv_obj_get_group(sp), nullptr);
    EXPECT_FALSE(lv_obj_has_flag(sp, LV_OBJ_FLAG_CLICKABLE));
    // 250 of 1000 ms is a quarter turn, or 90 degrees. One 10 ms step moves the arc 3.6 degrees,
    // which the tolerance of 4 covers.
    hx.run(250, 10);
    uint16_t start = lv_arc_get_angle_start(sp);
    EXPECT_NEAR(start, 90, 4);
    EXPECT_EQ(lv_arc_get_angle_end(sp) - start, 60);
    hx.run(500, 10);
    EXPECT_NEAR(lv_arc_get_angle_start(sp), 270, 4);
    lv_obj_add_flag(sp, LV_OBJ_FLAG_HIDDEN);
    hx.run(300, 10);
    lv_obj_del(sp);  // its animation goes with it
    EXPECT_EQ(lv_anim_count_running(), 0);
}

}  // namespace
