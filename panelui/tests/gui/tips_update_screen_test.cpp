// The tips and firmware update screens as built: empty tip texts with the title at x 639, the
// update bar's animated value over its 1000 ms and the hidden closing message.
#include "panelui/tests/support/screens_fixture.h"

namespace {

// Checks the tips and firmware update screens as start_gui builds them, before any tip or update
// has filled them in. Texts, positions and hidden flags are read from the widgets, while
// transparency and the bar's progress are read from drawn pixels.
class TipsUpdateScreenTest : public ScreensTest {
  protected:
    TipsUpdateScreenTest() { start_gui(); }
};

TEST_F(TipsUpdateScreenTest, TipsBuiltEmptyWithTheTitleAt639) {
    show(ui->tips_scr);
    EXPECT_STREQ(lv_label_get_text(ui->tips_message_label), "");
    EXPECT_STREQ(lv_label_get_text(ui->tips_title_label), "");
    EXPECT_STREQ(lv_label_get_text(ui->tips_action_btn_label), "");
    EXPECT_EQ(lv_obj_get_x(ui->tips_title_label), 639);
    EXPECT_EQ(lv_obj_get_y(ui->tips_title_label), 36);
    // As built, the spinner and the button are both visible; hiding them is left to the tip that
    // is shown later.
    EXPECT_FALSE(lv_obj_has_flag(ui->tips_spinner, LV_OBJ_FLAG_HIDDEN));
    EXPECT_FALSE(lv_obj_has_flag(ui->tips_action_btn, LV_OBJ_FLAG_HIDDEN));
    EXPECT_TRUE(lv_obj_check_type(ui->tips_spinner, &lv_spinner_class));
    // The top byte of a pixel is its opacity, and 0 means fully transparent.
    EXPECT_EQ(hx.pixel(300, 200) >> 24, 0u) << "upper half shows the video";
    EXPECT_EQ(binder_calls("bind_events_tips").calls, 1);
}

TEST_F(TipsUpdateScreenTest, UpdateBarAnimatesOverItsSecond) {
    show(ui->update_scr);
    lv_obj_t* bar = ui->update_progress_bar;
    EXPECT_EQ(lv_bar_get_value(bar), 0);
    EXPECT_EQ(lv_bar_get_min_value(bar), 0);
    EXPECT_EQ(lv_bar_get_max_value(bar), 100);
    EXPECT_EQ(lv_bar_get_mode(bar), LV_BAR_MODE_NORMAL);
    EXPECT_EQ(lv_obj_get_style_anim_time(bar, LV_PART_MAIN), 1000u);

    // The indicator's right end as drawn, in pixels from the bar's left edge.
    lv_area_t a = area(bar);
    lv_coord_t mid_y = (lv_coord_t)((a.y1 + a.y2) / 2);
    // Counts green pixels from the left edge until the first other colour, giving 0 for an empty
    // bar. The bar's value already reports the target while the animation runs, so only the pixels
    // show how far it has come.
    auto drawn = [&]() {
        lv_coord_t x = a.x1;
        while (x <= a.x2 && (hx.pixel(x, mid_y) & 0xFFFFFF) == 0x2FDA64)
            ++x;
        return x - a.x1;
    };
    // The run from 0 to 60 takes 1000 ms, so after 300 ms a steady one stands near 18 percent,
    // well below the 55 allowed. After 1100 ms it must be at 60, give or take 3 pixels.
    lv_bar_set_value(bar, 60, LV_ANIM_ON);
    hx.run(300);
    lv_coord_t early = drawn();
    EXPECT_LT(early, lv_area_get_width(&a) * 55 / 100) << "still on its way";
    hx.run(800);
    EXPECT_NEAR(drawn(), lv_area_get_width(&a) * 60 / 100, 3) << "there after about 1000 ms";
    EXPECT_EQ(lv_bar_get_value(bar), 60);
}

TEST_F(TipsUpdateScreenTest, UpdateClosingMessageHiddenAndEndsInALineBreak) {
    EXPECT_TRUE(lv_obj_has_flag(ui->update_done_label, LV_OBJ_FLAG_HIDDEN));
    std::string done = lv_label_get_text(ui->update_done_label);
    // The whole text is compared, so losing the final line break would fail.
    EXPECT_EQ(done, "New firmware updated!\nPlease restart the power button.\n");
    EXPECT_STREQ(lv_label_get_text(ui->update_title_label), "New firmware downloading…");
    EXPECT_STREQ(lv_label_get_text(ui->update_percent_label), "0%");
    for (lv_obj_t* shown :
         {ui->update_title_label, ui->update_percent_label, ui->update_progress_bar})
        EXPECT_FALSE(lv_obj_has_flag(shown, LV_OBJ_FLAG_HIDDEN));
}

}  // namespace
