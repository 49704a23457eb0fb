// The advanced audio screen as built: the visible set, overlay buttons over the tiles, the one-line
// title, the always-green Line In tile and gain buttons whose look ignores the checked state.
#include <vector>

#include "panelui/gui/screens/artwork/images.h"
#include "panelui/tests/support/screens_fixture.h"

namespace {

// The GUI is started in the constructor, so every test begins on a freshly built screen and may
// change flags without putting them back.
class AudioAdvancedScreenTest : public ScreensTest {
  protected:
    AudioAdvancedScreenTest() {
        start_gui();
        show(ui->audio_advanced_scr);
    }
    // The harness runs first so that a pending redraw reaches the display before it is read. LVGL
    // areas include their last row and column, hence the <= in both loops. Pixels come row by row,
    // so two readings of an object that has not moved can be compared directly.
    std::vector<uint32_t> pixels_of(lv_obj_t* obj) {
        hx.run(20);
        lv_area_t a = area(obj);
        std::vector<uint32_t> px;
        for (lv_coord_t y = a.y1; y <= a.y2; ++y)
            for (lv_coord_t x = a.x1; x <= a.x2; ++x)
                px.push_back(hx.pixel(x, y));
        return px;
    }
};

TEST_F(AudioAdvancedScreenTest, VisibleSetAtBuild) {
    struct Case {
        const char* name;
        lv_obj_t* obj;
        bool hidden;
    } cases[] = {
        {"menu panel", ui->audio_advanced_main_cont, false},
        {"effects panel", ui->audio_advanced_effects_cont, false},
        {"gain panel", ui->audio_advanced_gain_cont, true},
        {"microphone group", ui->audio_advanced_mic_type_cont, false},
        {"line-input group", ui->audio_advanced_line_in_cont, true},
    };
    // This looks at each object's own flag only. The microphone group therefore counts as not
    // hidden although the gain panel around it is.
    for (const Case& c : cases)
        EXPECT_EQ(lv_obj_has_flag(c.obj, LV_OBJ_FLAG_HIDDEN), c.hidden) << c.name;
    EXPECT_STREQ(lv_label_get_text(ui->audio_advanced_channel_label), "MIC 1");
    // These are the texts the screen is built with; the page writes a gain with a space before the
    // unit, as in "12 dB". The leading spaces of the button labels are part of the text.
    EXPECT_STREQ(lv_label_get_text(ui->audio_advanced_gain_value_label), "20dB");
    EXPECT_STREQ(lv_label_get_text(ui->audio_advanced_effects_btn_label), "  Advanced");
    EXPECT_STREQ(lv_label_get_text(ui->audio_advanced_gain_btn_label), "  Gain");

    // Showing the gain panel alone leaves the line-input group hidden.
    lv_obj_clear_flag(ui->audio_advanced_gain_cont, LV_OBJ_FLAG_HIDDEN);
    // Unlike the flag, this visibility check also takes the parents into account, so it needs the
    // gain panel to be shown first.
    EXPECT_FALSE(lv_obj_is_visible(ui->audio_advanced_line_in_tile_cont));
    EXPECT_TRUE(lv_obj_is_visible(ui->audio_advanced_condenser_cont));
}

TEST_F(AudioAdvancedScreenTest, TilesTakeNoClicksTheirOverlayButtonsDo) {
    struct Case {
        lv_obj_t *tile, *icon, *btn;
    } cases[] = {
        {ui->audio_advanced_eq_cont, ui->audio_advanced_eq_img, ui->audio_advanced_eq_btn},
        {ui->audio_advanced_echo_cont, ui->audio_advanced_echo_img, ui->audio_advanced_echo_btn},
        {ui->audio_advanced_voice_cont, ui->audio_advanced_voice_img, ui->audio_advanced_voice_btn},
        {ui->audio_advanced_reverb_cont, ui->audio_advanced_reverb_img,
         ui->audio_advanced_reverb_btn},
        {ui->audio_advanced_denoise_cont, ui->audio_advanced_denoise_img,
         ui->audio_advanced_denoise_btn},
    };
    for (const Case& c : cases) {
        // The button reaches 4 px past the tile on both sides and the icon starts 76 px in. With a
        // tile from x 100 to 299, the button spans 96 to 303 and the icon starts at 176, so a
        // touch at 105 misses the icon.
        lv_area_t t = area(c.tile), b = area(c.btn), i = area(c.icon);
        EXPECT_EQ(b.x1, t.x1 - 4);
        EXPECT_EQ(b.x2, t.x2 + 4);
        EXPECT_EQ(i.x1, t.x1 + 76);
        // A corner of the tile, outside the icon, reaches the overlay button.
        EXPECT_EQ(touched(t.x1 + 5, t.y2 - 5), c.btn);
    }
    // A hidden object takes no touches, so the panel has to be shown before its tiles can be
    // probed. The overhang is 6 px here, not the 4 px of the effect tiles.
    lv_obj_clear_flag(ui->audio_advanced_gain_cont, LV_OBJ_FLAG_HIDDEN);
    lv_area_t cond = area(ui->audio_advanced_condenser_cont);
    EXPECT_EQ(touched(cond.x1 + 5, cond.y1 + 5), ui->audio_advanced_condenser_btn);
    EXPECT_EQ(area(ui->audio_advanced_condenser_btn).x1, cond.x1 - 6);
}

TEST_F(AudioAdvancedScreenTest, AdvancedTitleShowsOneLine) {
    lv_obj_t* title = ui->audio_advanced_effects_title_label;
    // The trailing newline gives the label a second line, which a height fitted to the content
    // would include. The fixed height keeps it out.
    EXPECT_STREQ(lv_label_get_text(title), "Advanced\n");
    EXPECT_EQ(lv_obj_get_height(title), 50);
    // Nothing of the label is drawn below its 50 px.
    hx.run(20);
    lv_area_t a = area(title);
    // The sample lies in the middle column, 3 px below the label's last row, and has to show the
    // plain panel background with full alpha.
    uint32_t under = hx.pixel((lv_coord_t)((a.x1 + a.x2) / 2), (lv_coord_t)(a.y2 + 3));
    EXPECT_EQ(under, 0xFF3F3F3Fu);
}

TEST_F(AudioAdvancedScreenTest, LineInTileGreenFromTheBuild) {
    // The conversion puts alpha in the top byte, so the mask leaves only red, green and blue to
    // compare.
    EXPECT_EQ(lv_color_to32(
                  lv_obj_get_style_bg_color(ui->audio_advanced_line_in_tile_cont, LV_PART_MAIN)) &
                  0xFFFFFF,
              0x21CB7Fu);
    EXPECT_EQ(
        lv_color_to32(lv_obj_get_style_bg_color(ui->audio_advanced_dynamic_cont, LV_PART_MAIN)) &
            0xFFFFFF,
        0x292929u);
    // Line In uses the same picture as the dynamic microphone. An image source is the address of
    // its descriptor, so comparing pointers is enough.
    EXPECT_EQ(lv_img_get_src(ui->audio_advanced_line_in_img), &img_audio_advanced_dynamic);
}

TEST_F(AudioAdvancedScreenTest, GainButtonsKeepTheirLookWhenChecked) {
    // The buttons lie in a panel that is hidden at build. Until it is shown they can be neither
    // drawn nor tapped.
    lv_obj_clear_flag(ui->audio_advanced_gain_cont, LV_OBJ_FLAG_HIDDEN);
    for (lv_obj_t* b :
         {ui->audio_advanced_gain_minus_imgbtn, ui->audio_advanced_gain_plus_imgbtn}) {
        EXPECT_TRUE(lv_obj_has_flag(b, LV_OBJ_FLAG_CHECKABLE));
        EXPECT_EQ(lv_imgbtn_get_src_middle(b, LV_IMGBTN_STATE_CHECKED_RELEASED),
                  lv_imgbtn_get_src_middle(b, LV_IMGBTN_STATE_RELEASED));
        EXPECT_EQ(lv_imgbtn_get_src_middle(b, LV_IMGBTN_STATE_CHECKED_PRESSED),
                  lv_imgbtn_get_src_middle(b, LV_IMGBTN_STATE_PRESSED));
        // The picture has to be taken before the tap, because the tap leaves the button checked.
        // Equal pixels afterwards show that no style of the checked state changes the look, which
        // the image sources alone would not prove.
        std::vector<uint32_t> before = pixels_of(b);
        lv_area_t a = area(b);
        hx.tap((lv_coord_t)((a.x1 + a.x2) / 2), (lv_coord_t)((a.y1 + a.y2) / 2));
        EXPECT_TRUE(lv_obj_has_state(b, LV_STATE_CHECKED)) << "a click toggles it";
        EXPECT_EQ(pixels_of(b), before);
    }
    EXPECT_EQ(
        lv_imgbtn_get_src_middle(ui->audio_advanced_gain_minus_imgbtn, LV_IMGBTN_STATE_RELEASED),
        &img_minus_grey_100);
    EXPECT_EQ(
        lv_imgbtn_get_src_middle(ui->audio_advanced_gain_plus_imgbtn, LV_IMGBTN_STATE_RELEASED),
        &img_plus_green_100);
}

}  // namespace
