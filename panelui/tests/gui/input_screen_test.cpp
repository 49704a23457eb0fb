// The input screen as built: the visible set, the foreground panel's scrolled position group and
// the right-aligned busy notice.
#include "panelui/tests/support/screens_fixture.h"

namespace {

// Each test gets a fresh GUI with the input screen shown. LVGL defers layout until a refresh, so
// the constructor forces it; otherwise the positions and sizes the tests read could be stale.
class InputScreenTest : public ScreensTest {
  protected:
    InputScreenTest() {
        start_gui();
        show(ui->input_scr);
        lv_obj_update_layout(ui->input_scr);
    }
};

TEST_F(InputScreenTest, VisibleSetAtBuild) {
    struct Case {
        const char* name;
        lv_obj_t* obj;
        bool hidden;
    } cases[] = {
        {"HDMI panel", ui->input_hdmi_cont, true},
        {"background panel", ui->input_background_cont, true},
        {"foreground panel", ui->input_foreground_cont, false},
        {"source panel", ui->input_source_cont, true},
        {"main panel", ui->input_main_cont, false},
        {"OVERLAY item", ui->input_overlay_btn, true},
        {"FOREGROUND item", ui->input_foreground_btn, false},
        {"gear", ui->input_settings_btn, false},
        {"detail title", ui->input_item_title_label, false},
        {"busy notice", ui->input_port_busy_label, false},
    };
    // The flag is read from the object itself, not its ancestors, so the busy notice counts as not
    // hidden even while the source panel is.
    for (const Case& c : cases)
        EXPECT_EQ(lv_obj_has_flag(c.obj, LV_OBJ_FLAG_HIDDEN), c.hidden) << c.name;
    EXPECT_STREQ(lv_label_get_text(ui->input_item_title_label), "IN 5");
    // The gear and the title, created after the panels, lie above them.
    EXPECT_GT(lv_obj_get_index(ui->input_settings_btn), lv_obj_get_index(ui->input_main_cont));
    EXPECT_EQ(touched(1850, 600), ui->input_settings_btn);
    // The top byte of a pixel is its alpha; 0 means nothing is drawn there.
    EXPECT_EQ(hx.pixel(300, 200) >> 24, 0u) << "upper half shows the video";
    // LVGL images ignore touches by default, so each radio image needs the flag set explicitly.
    for (lv_obj_t* radio :
         {ui->input_hdmi_1_radio_img, ui->input_hdmi_2_radio_img, ui->input_source_ndi_radio_img,
          ui->input_source_uvc_radio_img, ui->input_source_media_radio_img})
        EXPECT_TRUE(lv_obj_has_flag(radio, LV_OBJ_FLAG_CLICKABLE));
    EXPECT_TRUE(lv_obj_has_flag(ui->input_foreground_graphic_imgbtn, LV_OBJ_FLAG_CHECKABLE));
    EXPECT_TRUE(lv_obj_has_flag(ui->input_background_graphic_imgbtn, LV_OBJ_FLAG_CHECKABLE));
    EXPECT_EQ(lv_obj_get_x(ui->input_source_media_btn), 41);
    EXPECT_EQ(lv_obj_get_x(ui->input_foreground_enable_btn), 44);
    EXPECT_STREQ(lv_label_get_text(ui->input_foreground_btn_label), "FORE\nGROUND");
}

TEST_F(InputScreenTest, ForegroundPanelScrollsToThePositionFields) {
    lv_obj_t* fg = ui->input_foreground_cont;
    EXPECT_EQ(lv_obj_get_scrollbar_mode(fg), LV_SCROLLBAR_MODE_ON);
    // 769 px of content in a visible height of 540 - 4 = 536 leaves 233 px to scroll.
    EXPECT_EQ(lv_obj_get_scroll_bottom(fg), 769 - (540 - 4));
    lv_area_t x = area(ui->input_position_x_btn);
    EXPECT_GT(x.y1, 1080) << "below the screen before scrolling";

    // A negative y moves the content up. The bounded call cuts the 1000 px to the 233 that remain,
    // and without animation the move is immediate.
    lv_obj_scroll_by_bounded(fg, 0, -1000, LV_ANIM_OFF);
    hx.run(20);
    // Scrolling shifts the children's screen coordinates, so the area must be read again.
    x = area(ui->input_position_x_btn);
    EXPECT_LE(x.y2, 1079);
    EXPECT_EQ(touched((lv_coord_t)((x.x1 + x.x2) / 2), (lv_coord_t)((x.y1 + x.y2) / 2)),
              ui->input_position_x_btn);
    EXPECT_STREQ(lv_label_get_text(ui->input_position_x_btn_label), "X:1664");
    EXPECT_STREQ(lv_label_get_text(ui->input_position_y_btn_label), "Y:952");
    // The HDMI panel keeps its scrollbar shown with nothing to scroll.
    EXPECT_EQ(lv_obj_get_scrollbar_mode(ui->input_hdmi_cont), LV_SCROLLBAR_MODE_ON);
    // The value goes negative when the content is shorter than the panel.
    EXPECT_LE(lv_obj_get_scroll_bottom(ui->input_hdmi_cont), 0);
}

TEST_F(InputScreenTest, BusyNoticeEndsLeftOfTheUvcMark) {
    lv_obj_add_flag(ui->input_foreground_cont, LV_OBJ_FLAG_HIDDEN);
    lv_obj_clear_flag(ui->input_source_cont, LV_OBJ_FLAG_HIDDEN);
    hx.run(20);
    EXPECT_STREQ(lv_label_get_text(ui->input_port_busy_label), "port is already in use ");
    // Position plus width is the first column past the label, 8 px short of the mark at 782.
    EXPECT_EQ(lv_obj_get_x(ui->input_port_busy_label) + lv_obj_get_width(ui->input_port_busy_label),
              774);
    EXPECT_EQ(lv_obj_get_x(ui->input_source_uvc_radio_img), 782);
    // The last white text pixel lies left of x 774 of the panel by about the trailing space.
    lv_area_t a = area(ui->input_port_busy_label);
    // Stays -1 if no bright pixel is found; the assertion after the loops then stops the test, as
    // -1 would pass the upper bound.
    int rightmost = -1;
    for (int y = a.y1; y <= a.y2; ++y)
        for (int x = a.x1; x <= a.x2; ++x)
            if ((hx.pixel(x, y) & 0xFF) > 0xC0) rightmost = LV_MAX(rightmost, x);
    ASSERT_GE(rightmost, 0);
    // The label ends at screen x 960 + 2 + 774 = 1736, so the last bright pixel must lie from 1697
    // to 1735.
    EXPECT_LT(rightmost, 960 + 2 + 774);
    EXPECT_GT(rightmost, 960 + 2 + 774 - 40);
}

}  // namespace
