// The PIP adjust screen as built: the values before any layer is known, the hidden spare, the
// mode buttons' colours, and what a held chevron over its pad receives.
#include <algorithm>

#include "panelui/tests/support/screens_fixture.h"

namespace {

// Checks one LVGL screen twice over: first its labels, colours and geometry as built, then the
// events a held button receives. The constructor starts the GUI and shows the screen, so each test
// begins with it on display. The touch test aims through centre(), drives the input and reads the
// result back from the event log through count(). Time there is cumulative over one press, so the
// order of the runs matters.
class PipAdjustScreenTest : public ScreensTest {
  protected:
    PipAdjustScreenTest() {
        start_gui();
        show(ui->pip_adjust_scr);
    }

    static lv_point_t centre(lv_obj_t* obj) {
        lv_area_t a = area(obj);
        return {(lv_coord_t)((a.x1 + a.x2) / 2), (lv_coord_t)((a.y1 + a.y2) / 2)};
    }

    // Whole lines are compared, so counting "chevron:LONG_PRESSED" does not pick up
    // "chevron:LONG_PRESSED_REPEAT".
    int count(const std::string& line) const {
        return (int)std::count(log.lines().begin(), log.lines().end(), line);
    }
};

TEST_F(PipAdjustScreenTest, AsBuilt) {
    EXPECT_STREQ(lv_label_get_text(ui->pip_adjust_size_value_label), "4096,4096");
    EXPECT_STREQ(lv_label_get_text(ui->pip_adjust_position_value_label), "4096,4096");
    EXPECT_EQ(lv_obj_get_width(ui->pip_adjust_back_btn), 84);
    EXPECT_TRUE(lv_obj_has_flag(ui->pip_adjust_spare_imgbtn, LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(lv_obj_get_x(ui->pip_adjust_spare_imgbtn), 893) << "keeps its place";
    // The mask drops the top byte of the 32-bit colour, so only red, green and blue are compared.
    EXPECT_EQ(lv_obj_get_style_bg_color(ui->pip_adjust_scale_btn, LV_PART_MAIN).full & 0xFFFFFF,
              0x616161u)
        << "SCALE grey";
    EXPECT_EQ(lv_obj_get_style_text_color(ui->pip_adjust_scale_btn, LV_PART_MAIN).full & 0xFFFFFF,
              0x292929u);
    EXPECT_EQ(lv_obj_get_style_bg_color(ui->pip_adjust_crop_btn, LV_PART_MAIN).full & 0xFFFFFF,
              0x21CB7Fu)
        << "CROP green";
    // Eight chevrons, all over a pad and created after it.
    const char* const chevrons[] = {
        "pip_adjust_position_right_imgbtn", "pip_adjust_position_left_imgbtn",
        "pip_adjust_position_down_imgbtn",  "pip_adjust_position_up_imgbtn",
        "pip_adjust_size_right_imgbtn",     "pip_adjust_size_down_imgbtn",
        "pip_adjust_size_left_imgbtn",      "pip_adjust_size_up_imgbtn"};
    for (const char* name : chevrons) {
        SCOPED_TRACE(name);
        lv_obj_t* c = field(name);
        // The pad is chosen by the field's name: the four names with "size" go to the size pad,
        // the other four to the position pad.
        lv_obj_t* pad = std::string(name).find("size") != std::string::npos
                            ? ui->pip_adjust_size_pad_img
                            : ui->pip_adjust_position_pad_img;
        lv_area_t a = area(c), p = area(pad);
        EXPECT_TRUE(a.x1 >= p.x1 && a.x2 <= p.x2 && a.y1 >= p.y1 && a.y2 <= p.y2);
        // Among siblings LVGL draws a higher index later and offers it the touch first; a chevron
        // below its pad would lose its taps to it.
        EXPECT_GT(lv_obj_get_index(c), lv_obj_get_index(pad));
        lv_point_t m = centre(c);
        EXPECT_EQ(touched(m.x, m.y), c);
    }
    EXPECT_EQ(lv_obj_get_width(ui->pip_adjust_size_pad_img), 450);
}

TEST_F(PipAdjustScreenTest, HeldChevronGetsLongPressAndItsRepeats) {
    lv_obj_t* chevron = ui->pip_adjust_size_right_imgbtn;
    // Watched before the press, so that the log holds the first PRESSED.
    log.watch(chevron, "chevron");
    log.watch(ui->pip_adjust_size_pad_img, "pad");
    log.watch(ui->pip_adjust_spare_imgbtn, "spare");
    lv_point_t m = centre(chevron);
    hx.press(m.x, m.y);
    hx.run(1900);
    EXPECT_EQ(count("chevron:PRESSED"), 1);
    EXPECT_EQ(count("chevron:PRESSING"), 1) << "a run of reads shows as one line";
    EXPECT_EQ(count("chevron:LONG_PRESSED"), 0) << "not before 2000 ms";
    // The hold now totals 1900 + 200 = 2100 ms, just past the 2000 ms threshold.
    hx.run(200);
    EXPECT_EQ(count("chevron:LONG_PRESSED"), 1);
    EXPECT_EQ(count("chevron:LONG_PRESSED_REPEAT"), 0);
    EXPECT_EQ(log.lines().back(), "chevron:PRESSING") << "it is still pressing";
    // Repeats count from the long press: the first is due at 2000 + 1000 = 3000 ms, so none at
    // 2900, one at 3100 and two at 4100.
    hx.run(800);  // 2900 ms
    EXPECT_EQ(count("chevron:LONG_PRESSED_REPEAT"), 0);
    hx.run(200);  // 3100 ms
    EXPECT_EQ(count("chevron:LONG_PRESSED_REPEAT"), 1);
    hx.run(1000);  // 4100 ms
    EXPECT_EQ(count("chevron:LONG_PRESSED_REPEAT"), 2) << "one each 1000 ms";
    // From here the log holds just the release and the later tap, which the closing loop checks
    // together.
    log.clear();
    hx.release();
    hx.run(100);
    std::vector<std::string> ends;
    for (const std::string& l : log.lines())
        if (l == "chevron:RELEASED" || l == "chevron:CLICKED") ends.push_back(l);
    // The order counts too, and a long press does not suppress CLICKED.
    EXPECT_EQ(ends, (std::vector<std::string>{"chevron:RELEASED", "chevron:CLICKED"}));

    // The hidden spare gets nothing, also from a tap on its place; neither does the pad.
    lv_area_t s = area(ui->pip_adjust_spare_imgbtn);
    hx.tap((lv_coord_t)((s.x1 + s.x2) / 2), (lv_coord_t)((s.y1 + s.y2) / 2));
    for (const std::string& l : log.lines()) {
        EXPECT_EQ(l.rfind("spare:", 0), std::string::npos) << l;
        EXPECT_EQ(l.rfind("pad:", 0), std::string::npos) << l;
    }
}

}  // namespace
