// The audio mixer screen as built: panels in z-order, overlay buttons over the tab views, speaker
// icons over the sliders, fonts of the channel buttons and the tab views' static style records.
#include <algorithm>

#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_audio.h"
#include "panelui/tests/support/screens_fixture.h"

namespace {

// Loads the audio screen for each test and checks it in two ways: object properties such as index,
// position, font and flags, and simulated touches. touched() tells which object a point hits,
// while hx.tap() sends the touch so that its effect on tabs and sliders can be read. Panels here
// can cover each other, so the touch tests change the hidden flags first to bring the wanted panel
// to the front.
class AudioScreenTest : public ScreensTest {
  protected:
    AudioScreenTest() {
        start_gui();
        show(ui->audio_scr);
    }
    lv_point_t centre(lv_obj_t* obj) {
        lv_area_t a = area(obj);
        return {(lv_coord_t)((a.x1 + a.x2) / 2), (lv_coord_t)((a.y1 + a.y2) / 2)};
    }
};

// The input and output panels share one rectangle. LVGL draws later children over earlier ones and
// searches them first for a touch, so the higher child index is what puts the input panel in
// front.
TEST_F(AudioScreenTest, InPanelOverOutputAndMicHidden) {
    EXPECT_FALSE(lv_obj_has_flag(ui->audio_in_cont, LV_OBJ_FLAG_HIDDEN));
    EXPECT_FALSE(lv_obj_has_flag(ui->audio_output_cont, LV_OBJ_FLAG_HIDDEN));
    EXPECT_TRUE(lv_obj_has_flag(ui->audio_mic_cont, LV_OBJ_FLAG_HIDDEN));
    lv_area_t in = area(ui->audio_in_cont), out = area(ui->audio_output_cont);
    EXPECT_TRUE(in.x1 == out.x1 && in.y1 == out.y1 && in.x2 == out.x2 && in.y2 == out.y2);
    EXPECT_GT(lv_obj_get_index(ui->audio_in_cont), lv_obj_get_index(ui->audio_output_cont));
    // The point may lie on the panel's own background or on a direct child, and either shows that
    // the panel is in front.
    lv_obj_t* hit = touched(1400, 1000);
    EXPECT_TRUE(hit == ui->audio_in_cont || lv_obj_get_parent(hit) == ui->audio_in_cont);
    EXPECT_STREQ(lv_label_get_text(ui->audio_channel_label), "IN 1");
    for (lv_obj_t* s : {ui->audio_mv_level_slider, ui->audio_pgm_level_slider,
                        ui->audio_mic_level_slider, ui->audio_in_level_slider})
        EXPECT_EQ(lv_slider_get_value(s), 50);
    EXPECT_EQ(lv_tabview_get_tab_act(ui->audio_in_mode_tabview), 0);
    EXPECT_EQ(lv_tabview_get_tab_act(ui->audio_mic_mode_tabview), 0);
    // Alpha is the top byte of the pixel, so a shift by 24 leaves 0 where the screen is fully
    // transparent.
    EXPECT_EQ(hx.pixel(300, 200) >> 24, 0u) << "upper half shows the video";
}

TEST_F(AudioScreenTest, ChannelButtonsCreatedLastFirstWithTheirFonts) {
    struct Case {
        lv_obj_t *btn, *label;
        const char* text;
        lv_coord_t x, y;
        const lv_font_t* font;
    } cases[] = {
        {ui->audio_output_btn, ui->audio_output_btn_label, "OUTPUT", 778, 360, &font_ui_32},
        {ui->audio_line_in_btn, ui->audio_line_in_btn_label, "LINE IN", 594, 360, &font_ui_32},
        {ui->audio_mic2_btn, ui->audio_mic2_btn_label, "MIC 2", 410, 360, &font_ui_40},
        {ui->audio_mic1_btn, ui->audio_mic1_btn_label, "MIC 1", 226, 360, &font_ui_40},
        {ui->audio_in6_btn, ui->audio_in6_btn_label, "IN 6", 42, 360, &font_ui_40},
        {ui->audio_in5_btn, ui->audio_in5_btn_label, "IN 5", 778, 170, &font_ui_40},
        {ui->audio_in4_btn, ui->audio_in4_btn_label, "IN 4", 594, 170, &font_ui_40},
        {ui->audio_in3_btn, ui->audio_in3_btn_label, "IN 3", 410, 170, &font_ui_40},
        {ui->audio_in2_btn, ui->audio_in2_btn_label, "IN 2", 226, 170, &font_ui_40},
        {ui->audio_in1_btn, ui->audio_in1_btn_label, "IN 1", 42, 170, &font_ui_40},
    };
    // Starts below index 0 so that the first button can pass. The casts keep the comparison
    // signed, as -1 taken as unsigned would exceed every index.
    int32_t last = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_GT((int32_t)lv_obj_get_index(c.btn), last);
        last = (int32_t)lv_obj_get_index(c.btn);
        EXPECT_EQ(lv_obj_get_x(c.btn), c.x);
        EXPECT_EQ(lv_obj_get_y(c.btn), c.y);
        EXPECT_STREQ(lv_label_get_text(c.label), c.text);
        // Read from the button, not the label: text font is an inherited property in LVGL, so a
        // label without a font of its own takes this one.
        EXPECT_EQ(lv_obj_get_style_text_font(c.btn, LV_PART_MAIN), c.font);
    }
}

TEST_F(AudioScreenTest, TapOnATabAreaReachesTheOverlayButton) {
    struct Case {
        lv_obj_t* overlay;
        lv_obj_t* tabview;
    } cases[] = {{ui->audio_in_mix_btn, ui->audio_in_mode_tabview},
                 {ui->audio_in_afv_btn, ui->audio_in_mode_tabview},
                 {ui->audio_in_off_btn, ui->audio_in_mode_tabview},
                 {ui->audio_mic_mix_btn, ui->audio_mic_mode_tabview},
                 {ui->audio_mic_off_btn, ui->audio_mic_mode_tabview}};
    for (const Case& c : cases) {
        bool mic = c.tabview == ui->audio_mic_mode_tabview;
        // The microphone panel starts hidden, and hidden objects take no touch. Its cases stand
        // last in the table because the input panel stays hidden from here on.
        if (mic) {
            lv_obj_clear_flag(ui->audio_mic_cont, LV_OBJ_FLAG_HIDDEN);
            lv_obj_add_flag(ui->audio_in_cont, LV_OBJ_FLAG_HIDDEN);
        }
        lv_point_t p = centre(c.overlay);
        EXPECT_EQ(touched(p.x, p.y), c.overlay);
        // The cases share one log name, so a click left over from the previous case would satisfy
        // the search below.
        log.clear();
        log.watch(c.overlay, "overlay");
        hx.tap(p.x, p.y);
        EXPECT_NE(std::find(log.lines().begin(), log.lines().end(), "overlay:CLICKED"),
                  log.lines().end());
        EXPECT_EQ(lv_tabview_get_tab_act(c.tabview), 0) << "the tab buttons only show the mode";
    }
}

TEST_F(AudioScreenTest, PressOnASpeakerMissesItsSlider) {
    lv_obj_add_flag(ui->audio_in_cont, LV_OBJ_FLAG_HIDDEN);
    struct Case {
        lv_obj_t *speaker, *slider, *panel;
    } cases[] = {
        {ui->audio_mv_speaker_img, ui->audio_mv_level_slider, ui->audio_output_cont},
        {ui->audio_pgm_speaker_img, ui->audio_pgm_level_slider, ui->audio_output_cont},
        {ui->audio_in_speaker_img, ui->audio_in_level_slider, ui->audio_in_cont},
        {ui->audio_mic_speaker_img, ui->audio_mic_level_slider, ui->audio_mic_cont},
    };
    for (const Case& c : cases) {
        for (lv_obj_t* p : {ui->audio_output_cont, ui->audio_in_cont, ui->audio_mic_cont})
            lv_obj_add_flag(p, LV_OBJ_FLAG_HIDDEN);
        lv_obj_clear_flag(c.panel, LV_OBJ_FLAG_HIDDEN);
        // LVGL images are not clickable by default, and a press would then pass through the icon
        // to what lies behind it.
        EXPECT_TRUE(lv_obj_has_flag(c.speaker, LV_OBJ_FLAG_CLICKABLE));
        lv_point_t p = centre(c.speaker);
        EXPECT_EQ(touched(p.x, p.y), c.speaker);
        hx.tap(p.x, p.y);
        EXPECT_EQ(lv_slider_get_value(c.slider), 50);
        // Beside the icon, the slider takes the press.
        lv_area_t s = area(c.slider);
        // Same height as the icon but 20 px from the slider's right end, so the value must jump
        // from 50 to near the top.
        hx.tap((lv_coord_t)(s.x2 - 20), p.y);
        EXPECT_GT(lv_slider_get_value(c.slider), 90);
    }
}

TEST_F(AudioScreenTest, RebuildStartsTheTabStyleRecordsAfresh) {
    uint8_t counts[2][3];
    for (int tv = 0; tv < 2; ++tv)
        for (int r = 0; r < 3; ++r) {
            // Kept from the first build and compared after two more, so properties piling up in
            // the static records would show as a higher count.
            counts[tv][r] = audio_tab_style(tv, r)->prop_cnt;
            EXPECT_GT(counts[tv][r], 1);
        }
    EXPECT_EQ(counts[1][0], 5);   // background colour, opacity, gradient; border; radius
    EXPECT_EQ(counts[1][1], 3);   // text colour, font, opacity
    EXPECT_EQ(counts[1][2], 11);  // text 3, border 4 (side included), radius, background 3
    setup_screen_audio(ui);
    setup_screen_audio(ui);
    for (int tv = 0; tv < 2; ++tv)
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(audio_tab_style(tv, r)->prop_cnt, counts[tv][r]) << tv << " " << r;
    // One call from the start-up build and one from each of the two rebuilds above.
    EXPECT_EQ(binder_calls("bind_events_audio").calls, 3);
}

}  // namespace
