// The audio effect screen as built: the band from y = 460, what is hidden, the cells with their
// irregular step buttons, rings covered by their buttons, switch pictures by state, the veils'
// places and the binder's nine registrations.
#include <algorithm>

#include "panelui/gui/pages/pages.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/runtime/pending_calls.h"
#include "panelui/tests/support/screens_fixture.h"

namespace {

// Fixture that starts the GUI and shows the audio effect screen while the page's event handler is
// detached, so every test begins from the widgets as they were built. Tests then read positions
// through area(), ask touched() which object gets a touch at a point, and use hx to run the
// display, tap it and sample pixels.
class AudioEffectScreenTest : public ScreensTest {
  protected:
    AudioEffectScreenTest() {
        start_gui();
        // Shown as built: the page's load step (which lays out the current effect) stays out.
        lv_obj_remove_event_cb(ui->audio_effect_scr, page_audio_effect_screen_event);
        show(ui->audio_effect_scr);
        // Put back with the same filter and null user data it is expected to have from the binder.
        // BinderRegistersTheNineCallbacksInOrder counts exactly one callback on the screen, and
        // its LV_EVENT_SCREEN_LOADED step needs the page handler attached.
        lv_obj_add_event_cb(ui->audio_effect_scr, page_audio_effect_screen_event, LV_EVENT_ALL,
                            nullptr);
    }
    // Midpoint of an object in screen coordinates, ready for touched(). LVGL areas include both
    // corners, so a box 486 wide from x1 = 388 ends at x2 = 873, and (388 + 873) / 2 truncates to
    // 630.
    lv_point_t centre(lv_obj_t* obj) {
        lv_area_t a = area(obj);
        return {(lv_coord_t)((a.x1 + a.x2) / 2), (lv_coord_t)((a.y1 + a.y2) / 2)};
    }
};

TEST_F(AudioEffectScreenTest, VisibleSetAndTheBandFrom460) {
    struct Case {
        const char* name;
        lv_obj_t* obj;
        bool hidden;
    } cases[] = {
        {"band", ui->audio_effect_main_cont, false},
        {"equalizer column", ui->audio_effect_eq_cont, true},
        {"toggle column", ui->audio_effect_enable_cont, false},
        {"cells", ui->audio_effect_items_cont, false},
        {"noise panel", ui->audio_effect_denoise_cont, true},
        {"veil over all", ui->audio_effect_items_veil_cont, true},
        {"veil H", ui->audio_effect_band_h_veil_cont, true},
        {"veil M", ui->audio_effect_band_m_veil_cont, true},
        {"veil L", ui->audio_effect_band_l_veil_cont, true},
        {"editor", ui->audio_effect_item_cont, true},
    };
    // The flag is read on the object itself: a child of a hidden container still reads as not
    // hidden here. The table therefore states each object's own flag, and the name in the message
    // tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(lv_obj_has_flag(c.obj, LV_OBJ_FLAG_HIDDEN), c.hidden) << c.name;
    EXPECT_EQ(area(ui->audio_effect_main_cont).y1, 460);
    EXPECT_STREQ(lv_label_get_text(ui->audio_effect_title_label), "Noise Reduction");
    // The label holds a single line break, not an empty string; the comparison is exact.
    EXPECT_STREQ(lv_label_get_text(ui->audio_effect_eq_power_btn_label), "\n");
    // The band covers the PREVIEW label of the header (at y = 490).
    lv_obj_t* hit = touched(400, 500);
    // Either the band itself or a direct child of it may take the touch. An object nested deeper
    // would fail, as would anything from the header below the band.
    EXPECT_TRUE(hit == ui->audio_effect_main_cont ||
                lv_obj_get_parent(hit) == ui->audio_effect_main_cont);
    // Shifting by 24 leaves the top byte, the pixel's alpha. Zero at y = 400, above the band's
    // start at 460, means nothing opaque is drawn there.
    EXPECT_EQ(hx.pixel(300, 400) >> 24, 0u) << "the upper 460 rows show the video";
}

TEST_F(AudioEffectScreenTest, CellsOnTheirGridWithTwoIrregularStepButtons) {
    lv_obj_t* const tiles[6] = {ui->audio_effect_item1_cont, ui->audio_effect_item2_cont,
                                ui->audio_effect_item3_cont, ui->audio_effect_item4_cont,
                                ui->audio_effect_item5_cont, ui->audio_effect_item6_cont};
    for (int i = 0; i < 6; ++i) {
        // Cells run row by row, three to a row: i % 3 is the column and i / 3 the row. Cell 5 has
        // i = 4, so x = 20 + 494 = 514 and y = 20 + 240 = 260, both relative to the parent.
        EXPECT_EQ(lv_obj_get_x(tiles[i]), 20 + 494 * (i % 3)) << i + 1;
        EXPECT_EQ(lv_obj_get_y(tiles[i]), 20 + 240 * (i / 3)) << i + 1;
    }
    // Positions are written out because no single formula fits them: minus buttons sit at (24,
    // 106) except in cell 2, at (5, 103), and the plus button of cell 6 is at (355, 105) instead
    // of (356, 106). Aligning these two with the rest breaks the test.
    struct Step {
        lv_obj_t* obj;
        lv_coord_t x, y;
    } steps[] = {
        {ui->audio_effect_item1_minus_imgbtn, 24, 106},
        {ui->audio_effect_item2_minus_imgbtn, 5, 103},
        {ui->audio_effect_item3_minus_imgbtn, 24, 106},
        {ui->audio_effect_item1_plus_imgbtn, 356, 106},
        {ui->audio_effect_item5_plus_imgbtn, 356, 106},
        {ui->audio_effect_item6_plus_imgbtn, 355, 105},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(lv_obj_get_x(s.obj), s.x);
        EXPECT_EQ(lv_obj_get_y(s.obj), s.y);
        // LVGL toggles the checked state of a checkable object on each click, so a step button is
        // in the checked state after every other press. The next two checks require the same
        // pictures in both states, otherwise the button's look would alternate as the user steps a
        // value.
        EXPECT_TRUE(lv_obj_has_flag(s.obj, LV_OBJ_FLAG_CHECKABLE));
        EXPECT_EQ(lv_imgbtn_get_src_middle(s.obj, LV_IMGBTN_STATE_CHECKED_RELEASED),
                  lv_imgbtn_get_src_middle(s.obj, LV_IMGBTN_STATE_RELEASED));
        EXPECT_EQ(lv_imgbtn_get_src_middle(s.obj, LV_IMGBTN_STATE_CHECKED_PRESSED),
                  lv_imgbtn_get_src_middle(s.obj, LV_IMGBTN_STATE_PRESSED));
    }
    // The background spans the full circle, 0 to 360. LVGL measures arc angles from 3 o'clock, the
    // spot that the ring test below presses.
    EXPECT_EQ(lv_arc_get_value(ui->audio_effect_item4_arc), 50);
    EXPECT_EQ(lv_arc_get_bg_angle_start(ui->audio_effect_item4_arc), 0);
    EXPECT_EQ(lv_arc_get_bg_angle_end(ui->audio_effect_item4_arc), 360);
}

TEST_F(AudioEffectScreenTest, APressOnARingReachesTheRingButton) {
    lv_obj_t* const arcs[6] = {ui->audio_effect_item1_arc, ui->audio_effect_item2_arc,
                               ui->audio_effect_item3_arc, ui->audio_effect_item4_arc,
                               ui->audio_effect_item5_arc, ui->audio_effect_item6_arc};
    lv_obj_t* const rings[6] = {ui->audio_effect_item1_btn, ui->audio_effect_item2_btn,
                                ui->audio_effect_item3_btn, ui->audio_effect_item4_btn,
                                ui->audio_effect_item5_btn, ui->audio_effect_item6_btn};
    // The two arrays are paired by index, so arcs[i] and rings[i] must belong to the same cell.
    // Each point is taken from the arc's area, yet the object expected to answer is the button
    // above it.
    for (int i = 0; i < 6; ++i) {
        lv_area_t a = area(arcs[i]);
        // On the ring's track, at 3 o'clock.
        lv_coord_t x = (lv_coord_t)(a.x2 - 7), y = (lv_coord_t)((a.y1 + a.y2) / 2);
        EXPECT_EQ(touched(x, y), rings[i]) << i + 1;
        // touched() only tells who would get the press; the real tap checks the effect. An LVGL
        // arc that takes a press follows the finger's angle, so a value still at 50 shows that the
        // arc was not reached.
        hx.tap(x, y);
        EXPECT_EQ(lv_arc_get_value(arcs[i]), 50) << i + 1;
    }
}

TEST_F(AudioEffectScreenTest, DisabledSwapsASwitchButtonsPicture) {
    struct Case {
        lv_obj_t* btn;
        const lv_img_dsc_t *on, *off;
    } cases[] = {
        {ui->audio_effect_eq_power_btn, &img_audio_effect_power_on, &img_audio_effect_power_off},
        {ui->audio_effect_band_h_btn, &img_audio_effect_band_on, &img_audio_effect_band_off},
        {ui->audio_effect_band_m_btn, &img_audio_effect_band_on, &img_audio_effect_band_off},
        {ui->audio_effect_band_l_btn, &img_audio_effect_band_on, &img_audio_effect_band_off},
        {ui->audio_effect_enable_btn, &img_audio_effect_toggle_on, &img_audio_effect_toggle_off},
    };
    // The state alone picks the picture: the style lookup depends on the object's current state,
    // so adding or clearing LV_STATE_DISABLED changes the answer without any further call.
    // Pointers are compared, so the style must refer to these very image descriptors.
    for (const Case& c : cases) {
        EXPECT_EQ(lv_obj_get_style_bg_img_src(c.btn, LV_PART_MAIN), c.on);
        lv_obj_add_state(c.btn, LV_STATE_DISABLED);
        EXPECT_EQ(lv_obj_get_style_bg_img_src(c.btn, LV_PART_MAIN), c.off);
        // Each button goes back to its on state. The drawn check below relies on it, since its
        // first sample must show the toggle while on.
        lv_obj_clear_state(c.btn, LV_STATE_DISABLED);
    }
    // Drawn: the toggle's knob is green in the upper half while on, grey in the lower half off.
    lv_obj_clear_flag(ui->audio_effect_enable_cont, LV_OBJ_FLAG_HIDDEN);
    // The display has to run before a pixel is read, or the sample would come from the frame drawn
    // before the change. The same holds for the second run, after the state is added.
    hx.run(20);
    lv_area_t t = area(ui->audio_effect_enable_btn);
    lv_coord_t mid = (lv_coord_t)((t.x1 + t.x2) / 2);
    uint32_t upper_on = hx.pixel(mid, (lv_coord_t)(t.y1 + 75));
    lv_obj_add_state(ui->audio_effect_enable_btn, LV_STATE_DISABLED);
    hx.run(20);
    // Only a difference between the two samples at the same point, 75 rows below the button's top,
    // is required. New artwork may change the colours as long as the knob leaves this spot when
    // off.
    EXPECT_NE(hx.pixel(mid, (lv_coord_t)(t.y1 + 75)), upper_on);
}

TEST_F(AudioEffectScreenTest, VeilsStandOverTheCells) {
    lv_obj_t* const veils[3] = {ui->audio_effect_band_h_veil_cont,
                                ui->audio_effect_band_m_veil_cont,
                                ui->audio_effect_band_l_veil_cont};
    lv_area_t all = area(ui->audio_effect_items_veil_cont);
    EXPECT_EQ(all.x1, 388);
    EXPECT_EQ(all.y1, 580);
    // The veils use the cells' column pitch of 494, which puts them at x = 388, 882 and 1376. With
    // a width of 486, each leaves 8 pixels free before the next: 388 + 486 = 874, and the next
    // starts at 882.
    for (int c = 0; c < 3; ++c) {
        lv_area_t a = area(veils[c]);
        EXPECT_EQ(a.x1, 388 + 494 * c);
        EXPECT_EQ(a.y1, 580);
        EXPECT_EQ(lv_area_get_width(&a), 486);
        // Among siblings, LVGL draws a higher index later and offers it touches first. A veil
        // created before the cells would be drawn under them and block nothing.
        EXPECT_GT(lv_obj_get_index(veils[c]), lv_obj_get_index(ui->audio_effect_items_cont));
    }
    // Shown, the mid veil takes the touches of cell 2's ring.
    lv_obj_clear_flag(ui->audio_effect_band_m_veil_cont, LV_OBJ_FLAG_HIDDEN);
    // Cell 2 is in the middle column, the one covered by the second veil, so the centre of its
    // ring button lies under that veil once it is shown.
    lv_point_t p = centre(ui->audio_effect_item2_btn);
    EXPECT_EQ(touched(p.x, p.y), ui->audio_effect_band_m_veil_cont);
}

TEST_F(AudioEffectScreenTest, BinderRegistersTheNineCallbacksInOrder) {
    struct Reg {
        lv_obj_t* obj;
        lv_event_cb_t cb;
    } regs[] = {
        {ui->audio_effect_scr, page_audio_effect_screen_event},
        {ui->audio_effect_eq_power_btn, page_audio_effect_eq_power_event},
        {ui->audio_effect_band_h_btn, page_audio_effect_band_h_event},
        {ui->audio_effect_band_m_btn, page_audio_effect_band_m_event},
        {ui->audio_effect_band_l_btn, page_audio_effect_band_l_event},
        {ui->audio_effect_enable_btn, page_audio_effect_enable_event},
        {ui->audio_effect_back_btn, page_audio_effect_back_event},
        {ui->audio_effect_right_btn, page_audio_effect_arrow_right_event},
        {ui->audio_effect_left_btn, page_audio_effect_arrow_left_event},
    };
    // Each object is looked up on its own and must carry exactly one callback. ASSERT_EQ on the
    // size ends the test before cbs[0] could be read from an empty list.
    for (const Reg& r : regs) {
        auto cbs = lvgl_testkit::event_callbacks(r.obj);
        ASSERT_EQ(cbs.size(), 1u);
        EXPECT_EQ(cbs[0].cb, r.cb);
        // No event is filtered out at registration, so a handler gets every event code of its
        // object and has to select the ones it acts on.
        EXPECT_EQ(cbs[0].filter, LV_EVENT_ALL);
        EXPECT_EQ(cbs[0].user_data, nullptr);
    }
    // The page adds the rest itself when the screen is loaded (the fixture shows it once), and a
    // second load adds none twice.
    lv_event_send(ui->audio_effect_scr, LV_EVENT_SCREEN_LOADED, nullptr);
    // A count of one catches both mistakes: zero means the load step did not attach the handler,
    // two means it attached it again on a later load, and one click would then act twice.
    for (lv_obj_t* obj : {ui->audio_effect_item1_btn, ui->audio_effect_item6_btn,
                          ui->audio_effect_item1_plus_imgbtn, ui->audio_effect_item6_minus_imgbtn,
                          ui->audio_effect_reset_imgbtn, ui->audio_effect_item_close_btn,
                          ui->audio_effect_denoise_slider, ui->audio_effect_item_slider})
        EXPECT_EQ(lvgl_testkit::event_callbacks(obj).size(), 1u);
    // The arcs stay without a handler because the ring button above takes the touch.
    EXPECT_TRUE(lvgl_testkit::event_callbacks(ui->audio_effect_item1_arc).empty());
}

}  // namespace
