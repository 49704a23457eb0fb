// The PTZ settings screen as built: the taller panel over the header's names and middle line, the
// hit area over the switch, the irregular port digits and the dots turned about a far pivot.
#include <algorithm>
#include <cmath>

#include "panelui/tests/support/screens_fixture.h"

namespace {

// Checks the settings screen's layout, texts and touch order on a screen loaded for each test.
// Positions come from the objects, while covering and rotation are judged from rendered pixels, so
// those tests run the harness first to get a frame drawn. The dots' test compares the measured
// centre of the white pixels with one worked out by trigonometry.
class PtzSettingScreenTest : public ScreensTest {
  protected:
    PtzSettingScreenTest() {
        start_gui();
        show(ui->ptz_setting_scr);
    }
};

TEST_F(PtzSettingScreenTest, PanelCoversThePreviewNameAndTheMiddleLine) {
    lv_area_t p = area(ui->ptz_setting_main_cont);
    EXPECT_EQ(p.y1, 460);
    // 460 + 620 = 1080, so the panel's last row is 1079.
    EXPECT_EQ(lv_area_get_height(&p), 620);
    hx.run(20);
    lv_area_t preview = area(ui->ptz_setting_preview_label);
    EXPECT_EQ(preview.y1, 498);
    EXPECT_EQ(hx.pixel((lv_coord_t)(preview.x1 + 20), (lv_coord_t)(preview.y1 + 16)), 0xFF3F3F3Fu)
        << "the PREVIEW label lies under the panel";
    EXPECT_EQ(hx.pixel(200, 542), 0xFF3F3F3Fu) << "so does the frame line at 532 (+8)";
    // The top byte is alpha; zero at y 300, above the panel's top at 460, means nothing is drawn
    // there.
    EXPECT_EQ(hx.pixel(200, 300) >> 24, 0u) << "the upper part shows the video";
}

TEST_F(PtzSettingScreenTest, TouchOnTheSwitchReachesTheHitArea) {
    lv_obj_t* sw = ui->ptz_setting_enable_sw;
    lv_obj_t* hit = ui->ptz_setting_enable_area_imgbtn;
    EXPECT_EQ(lv_obj_get_height(sw), 102);
    lv_area_t s = area(sw), h = area(hit);
    EXPECT_TRUE(s.x1 >= h.x1 && s.x2 <= h.x2 && s.y1 >= h.y1 && s.y2 <= h.y2);
    log.watch(sw, "switch");
    log.watch(hit, "hit_area");
    hx.tap((lv_coord_t)((s.x1 + s.x2) / 2), (lv_coord_t)((s.y1 + s.y2) / 2));
    EXPECT_NE(std::find(log.lines().begin(), log.lines().end(), "hit_area:CLICKED"),
              log.lines().end());
    for (const std::string& l : log.lines())
        EXPECT_EQ(l.rfind("switch:", 0), std::string::npos) << l;
    // An LVGL switch toggles itself when clicked, so a tap that got through would show here as
    // well.
    EXPECT_FALSE(lv_obj_has_state(sw, LV_STATE_CHECKED)) << "only the page sets the switch";
}

TEST_F(PtzSettingScreenTest, FieldsAndHints) {
    // The last three digits sit one or two pixels lower than the first two, so each has its own
    // expected y.
    const lv_coord_t port_y[5] = {114, 114, 116, 116, 115};
    for (int i = 0; i < 5; ++i) {
        lv_obj_t* b = field("ptz_setting_port_" + std::to_string(i + 1) + "_btn");
        EXPECT_EQ(lv_obj_get_y(b), port_y[i]);
        EXPECT_STREQ(lv_label_get_text(lv_obj_get_child(b, 0)), "255");
    }
    EXPECT_STREQ(lv_label_get_text(ui->ptz_setting_ip_hint_label), "ZOOM +/- ");
    EXPECT_STREQ(lv_label_get_text(ui->ptz_setting_port_hint_label), "ZOOM +/- ");
    EXPECT_STREQ(lv_label_get_text(ui->ptz_setting_speed_value_label), "13");
    EXPECT_STREQ(lv_label_get_text(ui->ptz_setting_in_value_label), "1");
}

// The centre of the white pixels in a box.
bool white_centre(const lvgl_testkit::Harness& hx, lv_area_t box, double* cx, double* cy) {
    double sx = 0, sy = 0, n = 0;
    for (int y = box.y1; y <= box.y2; ++y)
        for (int x = box.x1; x <= box.x2; ++x) {
            uint32_t px = hx.pixel((lv_coord_t)x, (lv_coord_t)y);
            // White here means blue and red both above 0xB0, which keeps the panel's 0x3F grey out
            // of the mean.
            double w = (double)(px & 0xFF) > 0xB0 && ((px >> 16) & 0xFF) > 0xB0 ? 1.0 : 0.0;
            sx += w * x;
            sy += w * y;
            n += w;
        }
    // Without a white pixel the outputs stay unset, so the result must be checked before they are
    // read.
    if (n == 0) return false;
    *cx = sx / n;
    *cy = sy / n;
    return true;
}

TEST_F(PtzSettingScreenTest, DotsAreTurnedMinusThreeDegreesAboutTheirFarPivot) {
    hx.run(20);
    const char* const dots[] = {"ptz_setting_ip_dot_1_img",   "ptz_setting_ip_dot_2_img",
                                "ptz_setting_ip_dot_3_img",   "ptz_setting_port_dot_1_img",
                                "ptz_setting_port_dot_2_img", "ptz_setting_port_dot_3_img",
                                "ptz_setting_port_dot_4_img"};
    // The dot's centre (6, 6) turned by -3 degrees about (50, 50).
    const double th = -3.0 * M_PI / 180.0;
    // The dot's centre is (-44, -44) from the pivot; turned, it moves from (6, 6) to about (3.76,
    // 8.36), left and down.
    const double dx = -44 * std::cos(th) + 44 * std::sin(th) + 50;
    const double dy = -44 * std::sin(th) - 44 * std::cos(th) + 50;
    for (const char* name : dots) {
        SCOPED_TRACE(name);
        lv_obj_t* d = field(name);
        lv_point_t pivot;
        lv_img_get_pivot(d, &pivot);
        EXPECT_EQ(pivot.x, 50);
        EXPECT_EQ(pivot.y, 50);
        // LVGL counts angles in tenths of a degree from 0 to 3600, so -3 degrees is held as 3570.
        EXPECT_EQ(lv_img_get_angle(d), 3600 - 30);
        lv_area_t a = area(d);
        // The object's area is that of the unturned image, so the box is widened by 8 to take in
        // the shifted dot.
        lv_area_t box{(lv_coord_t)(a.x1 - 8), (lv_coord_t)(a.y1 - 8), (lv_coord_t)(a.x2 + 8),
                      (lv_coord_t)(a.y2 + 8)};
        double cx, cy;
        ASSERT_TRUE(white_centre(hx, box, &cx, &cy));
        // A mean of pixel indexes lies half a pixel below the geometric centre. About 3.26 is
        // expected, and an unturned dot at 5.5 would miss the 0.8 tolerance.
        EXPECT_NEAR(cx - a.x1, dx - 0.5, 0.8);
        EXPECT_NEAR(cy - a.y1, dy - 0.5, 0.8);
    }
}

}  // namespace
