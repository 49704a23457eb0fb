// The media player screen as built: hidden notice and time picker, the play/pause picture by
// state, the loop button inside its image and the irregular places.
#include <vector>

#include "panelui/tests/support/screens_fixture.h"

namespace {

// Makes the media screen the active one, so that the places, touches and pixels read by the tests
// are its own.
class MediaScreenTest : public ScreensTest {
  protected:
    MediaScreenTest() {
        start_gui();
        show(ui->media_scr);
    }
    std::vector<uint32_t> pixels_of(lv_obj_t* obj) {
        // Lets the display redraw first; otherwise the pixels would still show the state before
        // the change.
        hx.run(20);
        lv_area_t a = area(obj);
        std::vector<uint32_t> px;
        // Area ends are inclusive, and every second pixel is taken each way: an 80 x 80 object
        // gives 40 x 40 samples. Two results compare only while the object keeps its place and
        // size.
        for (lv_coord_t y = a.y1; y <= a.y2; y += 2)
            for (lv_coord_t x = a.x1; x <= a.x2; x += 2)
                px.push_back(hx.pixel(x, y));
        return px;
    }
};

TEST_F(MediaScreenTest, VisibleSetAndPlaces) {
    EXPECT_TRUE(lv_obj_has_flag(ui->media_usb_notice_cont, LV_OBJ_FLAG_HIDDEN));
    EXPECT_TRUE(lv_obj_has_flag(ui->media_time_picker_cont, LV_OBJ_FLAG_HIDDEN));
    EXPECT_FALSE(lv_obj_has_flag(ui->media_player_cont, LV_OBJ_FLAG_HIDDEN));
    for (lv_obj_t* l :
         {ui->media_file_1_btn_label, ui->media_file_2_btn_label, ui->media_file_3_btn_label})
        EXPECT_STREQ(lv_label_get_text(l), "");
    // The rows are 128 and then 130 apart, so their places cannot be computed from one step.
    EXPECT_EQ(lv_obj_get_y(ui->media_file_1_btn), 13);
    EXPECT_EQ(lv_obj_get_y(ui->media_file_2_btn), 141);
    EXPECT_EQ(lv_obj_get_y(ui->media_file_3_btn), 271);
    EXPECT_EQ(lv_obj_get_y(ui->media_seconds_btn), 127);
    EXPECT_EQ(lv_obj_get_y(ui->media_hour_btn), 124);
    EXPECT_EQ(lv_bar_get_value(ui->media_progress_bar), 50);
    EXPECT_EQ(lv_slider_get_value(ui->media_volume_slider), 50);
    // LVGL images take no touches by default, so the flag has to be set.
    EXPECT_TRUE(lv_obj_has_flag(ui->media_loop_img, LV_OBJ_FLAG_CLICKABLE));
    EXPECT_TRUE(lv_obj_has_flag(ui->media_volume_img, LV_OBJ_FLAG_CLICKABLE));
    lv_area_t loop = area(ui->media_loop_img), over = area(ui->media_loop_btn);
    EXPECT_EQ(over.x1 - loop.x1, 8);
    EXPECT_EQ(over.y1 - loop.y1, 6);
    EXPECT_LE(over.x2, loop.x2);
    EXPECT_LE(over.y2, loop.y2);
    // The point lies in both the image and the button on it, and both are clickable; the button
    // must win.
    EXPECT_EQ(touched((lv_coord_t)(over.x1 + 5), (lv_coord_t)(over.y1 + 5)), ui->media_loop_btn);
}

TEST_F(MediaScreenTest, PauseShownOnlyWhilePressed) {
    lv_obj_t* b = ui->media_play_pause_imgbtn;
    EXPECT_TRUE(lv_obj_has_flag(b, LV_OBJ_FLAG_CHECKABLE));
    EXPECT_FALSE(lv_obj_has_state(b, LV_STATE_CHECKED));
    // The states are set directly, without a tap, so the four combinations of pressed and checked
    // are each seen alone. Only pressed may change the picture.
    std::vector<uint32_t> play = pixels_of(b);
    lv_obj_add_state(b, LV_STATE_PRESSED);
    std::vector<uint32_t> pressed = pixels_of(b);
    EXPECT_NE(pressed, play) << "pause while pressed";
    lv_obj_add_state(b, LV_STATE_CHECKED);
    EXPECT_EQ(pixels_of(b), pressed) << "pause while pressed, checked";
    lv_obj_clear_state(b, LV_STATE_PRESSED);
    EXPECT_EQ(pixels_of(b), play) << "play while checked";
    lv_obj_clear_state(b, LV_STATE_CHECKED);
    EXPECT_EQ(pixels_of(b), play);
}

}  // namespace
