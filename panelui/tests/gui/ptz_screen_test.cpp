// The PTZ screen as built: the hit areas over the chevrons, the row backgrounds that take touches
// without starting anything, and the speed badge that has no pressed picture.
#include <algorithm>

#include "panelui/gui/screens/artwork/images.h"
#include "panelui/tests/support/screens_fixture.h"

namespace {

// Checks the PTZ screen through touches and pixels. Each test starts with the screen loaded and
// presses at coordinates taken from the objects' own areas. Watched objects write lines such as
// "row:CLICKED" to one shared log, so a test has to watch before it presses and run the harness
// before it reads the result.
class PtzScreenTest : public ScreensTest {
  protected:
    PtzScreenTest() {
        start_gui();
        show(ui->ptz_scr);
    }

    static lv_point_t centre(lv_obj_t* obj) {
        lv_area_t a = area(obj);
        return {(lv_coord_t)((a.x1 + a.x2) / 2), (lv_coord_t)((a.y1 + a.y2) / 2)};
    }
    bool logged(const std::string& line) const {
        return std::find(log.lines().begin(), log.lines().end(), line) != log.lines().end();
    }
};

TEST_F(PtzScreenTest, HitAreasCoverTheirChevronsAndTakeThePress) {
    struct Case {
        lv_obj_t* chevron;
        lv_obj_t* hit;
    } cases[] = {{ui->ptz_left_imgbtn, ui->ptz_left_area_imgbtn},
                 {ui->ptz_down_imgbtn, ui->ptz_down_area_imgbtn},
                 {ui->ptz_right_imgbtn, ui->ptz_right_area_imgbtn},
                 {ui->ptz_up_imgbtn, ui->ptz_up_area_imgbtn}};
    for (const Case& c : cases) {
        lv_area_t ch = area(c.chevron), h = area(c.hit);
        EXPECT_TRUE(ch.x1 >= h.x1 && ch.x2 <= h.x2 && ch.y1 >= h.y1 && ch.y2 <= h.y2);
        // LVGL looks for the touched child from the last to the first, so the higher index puts
        // the hit area above its chevron.
        EXPECT_GT(lv_obj_get_index(c.hit), lv_obj_get_index(c.chevron));
        // With no released picture the hit area leaves the chevron under it visible.
        EXPECT_EQ(lv_imgbtn_get_src_middle(c.hit, LV_IMGBTN_STATE_RELEASED), nullptr);
    }
    log.watch(ui->ptz_right_imgbtn, "chevron");
    log.watch(ui->ptz_right_area_imgbtn, "right_area");
    lv_point_t m = centre(ui->ptz_right_imgbtn);
    hx.press(m.x, m.y);
    hx.run(100);
    EXPECT_TRUE(logged("right_area:PRESSED"));
    hx.release();
    hx.run(100);
    EXPECT_TRUE(logged("right_area:RELEASED"));
    // rfind at position 0 matches only the start of a line, so an event of any kind on the chevron
    // fails here.
    for (const std::string& l : log.lines())
        EXPECT_EQ(l.rfind("chevron:", 0), std::string::npos) << l;
}

TEST_F(PtzScreenTest, RowBackgroundsTakeTouchesButCarryNothing) {
    for (lv_obj_t* row : {ui->ptz_zoom_btn, ui->ptz_focus_btn}) {
        lv_area_t a = area(row);
        lv_point_t p{(lv_coord_t)(a.x1 + 60), (lv_coord_t)(a.y1 + 20)};
        EXPECT_EQ(touched(p.x, p.y), row);
        // Both rows are watched under one name, so the first row's click would otherwise satisfy
        // the second row's check.
        log.clear();
        log.watch(row, "row");
        hx.tap(p.x, p.y);
        EXPECT_TRUE(logged("row:CLICKED"));
        // Its own callbacks: only the log's (the binder attaches none to a row).
        EXPECT_EQ(lvgl_testkit::event_callbacks(row).size(), 1u);
    }
    EXPECT_STREQ(lv_label_get_text(ui->ptz_zoom_label), "Zoom");
    EXPECT_STREQ(lv_label_get_text(ui->ptz_focus_label), "Focus");
}

TEST_F(PtzScreenTest, SpeedBadgeStaysWhilePressed) {
    lv_obj_t* speed = ui->ptz_speed_imgbtn;
    EXPECT_EQ(lv_imgbtn_get_src_middle(speed, LV_IMGBTN_STATE_RELEASED), &img_badge_1);
    // LVGL falls back to the released picture when the pressed state has none.
    EXPECT_EQ(lv_imgbtn_get_src_middle(speed, LV_IMGBTN_STATE_PRESSED), nullptr);
    hx.run(20);
    lv_area_t a = area(speed);
    std::vector<uint32_t> before;
    // Eight samples on one line, at 10, 26, 42, 58, 74 and on to 122; before[4] is therefore x 74.
    for (int d = 10; d < 138; d += 16)
        before.push_back(hx.pixel((lv_coord_t)(a.x1 + d), (lv_coord_t)(a.y1 + 69)));
    lv_point_t m = centre(speed);
    hx.press(m.x, m.y);
    hx.run(100);
    // A press that missed would leave the pixels equal too, so the state is asserted first.
    ASSERT_TRUE(lv_obj_has_state(speed, LV_STATE_PRESSED));
    std::vector<uint32_t> during;
    for (int d = 10; d < 138; d += 16)
        during.push_back(hx.pixel((lv_coord_t)(a.x1 + d), (lv_coord_t)(a.y1 + 69)));
    EXPECT_EQ(during, before);
    EXPECT_EQ(before[4], image_pixel(&img_badge_1, 74, 69)) << "the badge is drawn";
    hx.release();
    hx.run(100);
}

}  // namespace
