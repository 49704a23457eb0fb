// The custom format screen as built: its keypad order, its own binder and the keypad callbacks the
// page attaches once, the text area's input rules and focused padding, and the Enable row's switch.
#include "panelui/gui/pages/pages.h"
#include "panelui/runtime/pending_calls.h"
#include "panelui/tests/support/screens_fixture.h"

namespace {

// Checks the screen in two stages: as the builder leaves it, and after its first load, when the
// page's init attaches the keypad callbacks and makes the text area untouchable. Most checks read
// widget properties, positions or callback lists directly. The text padding is measured from drawn
// pixels instead, and the switch is found by a simulated touch, because those results depend on
// drawing and stacking.
class CustomFormatScreenTest : public ScreensTest {
  protected:
    // Builds the GUI before the test body runs, since the bodies use the ui pointers straight
    // away.
    CustomFormatScreenTest() { start_gui(); }
};

TEST_F(CustomFormatScreenTest, SecondKeypadRowIsCreatedRightToLeft) {
    const ScreenInfo& s = *screen_find("custom_format");
    ASSERT_EQ(s.widget_count, 63u);
    // Gives a widget's place in the screen's creation list, or -1 if the name is not there.
    auto pos = [&](const char* name) {
        for (size_t i = 0; i < s.widget_count; ++i)
            if (std::string(s.widgets[i].name) == name) return (int)i;
        return -1;
    };
    // Directly after key 5's label comes key 0, not key 6, so the row starts from its right end.
    EXPECT_EQ(pos("custom_format_key_0_btn"), pos("custom_format_key_5_btn_label") + 1);
    EXPECT_EQ(pos("custom_format_key_6_btn"), 58) << "the last key, before the range line";
    // Creation order is also the order among the panel's children.
    EXPECT_LT(lv_obj_get_index(ui->custom_format_key_0_btn),
              lv_obj_get_index(ui->custom_format_key_9_btn));
    EXPECT_LT(lv_obj_get_index(ui->custom_format_key_7_btn),
              lv_obj_get_index(ui->custom_format_key_6_btn));
    // Listed from left to right, the opposite of creation. The steps are uneven (175, 176, 173 and
    // 177), so each column is given in full and can't be computed from a pitch.
    const lv_coord_t columns[5] = {1014, 1189, 1365, 1538, 1715};
    lv_obj_t* const row2[5] = {ui->custom_format_key_6_btn, ui->custom_format_key_7_btn,
                               ui->custom_format_key_8_btn, ui->custom_format_key_9_btn,
                               ui->custom_format_key_0_btn};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(lv_obj_get_x(row2[c]), columns[c]);
        EXPECT_EQ(lv_obj_get_y(row2[c]), 404);
    }
    EXPECT_STREQ(lv_label_get_text(ui->custom_format_key_0_btn_label), "0");
    EXPECT_STREQ(lv_label_get_text(ui->custom_format_range_label),
                 " Number out of range [800~3840]");
    // Keys carry their shadow: width 12, spread 3, offsets 7 and 3.
    for (lv_obj_t* key :
         {ui->custom_format_key_1_btn, ui->custom_format_del_btn, ui->custom_format_enter_btn}) {
        EXPECT_EQ(lv_obj_get_style_shadow_width(key, LV_PART_MAIN), 12);
        EXPECT_EQ(lv_obj_get_style_shadow_spread(key, LV_PART_MAIN), 3);
        EXPECT_EQ(lv_obj_get_style_shadow_ofs_x(key, LV_PART_MAIN), 7);
        EXPECT_EQ(lv_obj_get_style_shadow_ofs_y(key, LV_PART_MAIN), 3);
    }
    EXPECT_EQ(lv_obj_get_style_bg_color(ui->custom_format_del_btn, LV_PART_MAIN).full & 0xFFFFFF,
              0xFF7A00u);
    EXPECT_EQ(lv_obj_get_style_bg_color(ui->custom_format_enter_btn, LV_PART_MAIN).full & 0xFFFFFF,
              0x21CB7Fu);
}

TEST_F(CustomFormatScreenTest, BinderRegistersItsFourCallbacksAndNothingElse) {
    struct Case {
        lv_obj_t* obj;
        lv_event_cb_t cb;
    } cases[] = {
        {ui->custom_format_scr, page_custom_format_screen_event},
        {ui->custom_format_back_btn, page_custom_format_back_event},
        {ui->custom_format_arrow_right_btn, page_custom_format_arrow_right_event},
        {ui->custom_format_arrow_left_btn, page_custom_format_arrow_left_event},
    };
    // Filter LV_EVENT_ALL means the callback runs for every event, so it has to pick out the event
    // codes it wants itself.
    for (const Case& c : cases) {
        auto cbs = lvgl_testkit::event_callbacks(c.obj);
        ASSERT_EQ(cbs.size(), 1u);
        EXPECT_EQ(cbs[0].cb, c.cb);
        EXPECT_EQ(cbs[0].filter, LV_EVENT_ALL);
        EXPECT_EQ(cbs[0].user_data, nullptr);
    }
    // These get their callbacks when the page first loads, so a freshly built screen must have
    // none on them.
    for (lv_obj_t* other :
         {ui->custom_format_key_1_btn, ui->custom_format_enter_btn, ui->custom_format_width_btn,
          ui->custom_format_enable_sw, ui->custom_format_reset_imgbtn})
        EXPECT_TRUE(lvgl_testkit::event_callbacks(other).empty());
}

TEST_F(CustomFormatScreenTest, FirstLoadAttachesTheKeypadOnce) {
    show(ui->custom_format_scr);
    EXPECT_FALSE(lv_obj_has_flag(ui->custom_format_value_ta, LV_OBJ_FLAG_CLICKABLE))
        << "the first load runs the page's init";
    EXPECT_FALSE(lv_obj_has_flag(ui->custom_format_value_ta, LV_OBJ_FLAG_CLICK_FOCUSABLE));
    // Leaves and loads again to show that init does not repeat. With a second callback on a key,
    // one tap would type its digit twice.
    show(ui->home_scr);
    show(ui->custom_format_scr);
    for (lv_obj_t* key :
         {ui->custom_format_key_1_btn, ui->custom_format_key_0_btn, ui->custom_format_del_btn,
          ui->custom_format_enter_btn, ui->custom_format_width_btn, ui->custom_format_reset_imgbtn})
        EXPECT_EQ(lvgl_testkit::event_callbacks(key).size(), 1u) << "only the first load";
    show(ui->home_scr);
}

TEST_F(CustomFormatScreenTest, TextAreaTakesFiveDigitsOrPointsOnly) {
    lv_obj_t* ta = ui->custom_format_value_ta;
    EXPECT_TRUE(lv_textarea_get_one_line(ta));
    EXPECT_FALSE(lv_textarea_get_password_mode(ta));
    EXPECT_STREQ(lv_textarea_get_text(ta), "");
    // The letter is dropped by the accepted character list, not by the length, as the text is
    // still empty.
    lv_textarea_add_text(ta, "a");
    EXPECT_STREQ(lv_textarea_get_text(ta), "");
    // Exactly five characters, point included, so this fills the text area and the next digit has
    // no room.
    lv_textarea_add_text(ta, "59.94");
    EXPECT_STREQ(lv_textarea_get_text(ta), "59.94");
    lv_textarea_add_char(ta, '7');
    EXPECT_STREQ(lv_textarea_get_text(ta), "59.94") << "a sixth character is refused";
}

// The right edge of the white text inside the text area.
int text_right_edge(const lvgl_testkit::Harness& hx, const lv_area_t& a) {
    // Stays -1 if no bright pixel is found, which the caller checks for.
    int rightmost = -1;
    // The scan keeps 4 pixels away from each edge, so the border is not taken for text. A pixel
    // counts when red, green and blue are each at least 0xC0: white passes, pure red does not.
    for (int y = a.y1 + 4; y <= a.y2 - 4; ++y)
        for (int x = a.x1 + 4; x <= a.x2 - 4; ++x)
            if ((hx.pixel(x, y) & 0xC0C0C0) == 0xC0C0C0) rightmost = LV_MAX(rightmost, x);
    return rightmost;
}

TEST_F(CustomFormatScreenTest, RightAlignedValueMovesWithTheFocus) {
    show(ui->custom_format_scr);
    lv_obj_t* ta = ui->custom_format_value_ta;
    lv_textarea_set_text(ta, "1920");
    hx.run(20);
    lv_area_t a = area(ta);
    int unfocused = text_right_edge(hx, a);
    ASSERT_GT(unfocused, 0);
    // The last digit should end near 80 pixels from the right edge. The limits allow 2 pixels
    // beyond that and 30 short of it, as a glyph does not fill its cell.
    EXPECT_LT(unfocused, a.x2 - 80 + 2) << "80 px of right padding";
    EXPECT_GT(unfocused, a.x2 - 80 - 30);

    // Padding falls from 80 to 4, so the text should move about 76 pixels; more than 60 is asked
    // for. The area is the one measured before, because the box itself stays in place.
    lv_obj_add_state(ta, LV_STATE_FOCUSED);
    hx.run(20);
    int focused = text_right_edge(hx, a);
    EXPECT_GT(focused, unfocused + 60) << "4 px of right padding when focused";
    EXPECT_LT(focused, a.x2 - 4 + 2);

    // Back to the very same pixel, so the focused padding leaves nothing behind.
    lv_obj_clear_state(ta, LV_STATE_FOCUSED);
    hx.run(20);
    EXPECT_EQ(text_right_edge(hx, a), unfocused);
}

TEST_F(CustomFormatScreenTest, SwitchSitsInTheEnableRowOverTheButtonsRightEnd) {
    lv_obj_t* sw = ui->custom_format_enable_sw;
    EXPECT_EQ(lv_obj_get_parent(sw), ui->custom_format_enable_cont);
    // Positions are relative to the row. The switch covers 632 to 825 and the button 12 to 884, so
    // the switch lies wholly inside the button's width.
    EXPECT_EQ(lv_obj_get_x(sw), 632);
    EXPECT_EQ(lv_obj_get_x(sw) + lv_obj_get_width(sw), 825);
    EXPECT_EQ(lv_obj_get_x(ui->custom_format_enable_btn), 12);
    EXPECT_EQ(
        lv_obj_get_x(ui->custom_format_enable_btn) + lv_obj_get_width(ui->custom_format_enable_btn),
        884);
    EXPECT_FALSE(lv_obj_has_state(sw, LV_STATE_CHECKED));
    show(ui->custom_format_scr);
    lv_area_t s = area(sw);
    // The button lies under this point too, so getting the switch back proves that it is on top
    // and takes the touch.
    EXPECT_EQ(touched((lv_coord_t)((s.x1 + s.x2) / 2), (lv_coord_t)((s.y1 + s.y2) / 2)), sw);
    // The Enable row ends where the values panel starts.
    EXPECT_EQ(lv_obj_get_y(ui->custom_format_enable_cont) +
                  lv_obj_get_height(ui->custom_format_enable_cont),
              lv_obj_get_y(ui->custom_format_values_cont));
    EXPECT_EQ(lv_obj_get_y(ui->custom_format_width_label), 43);
    EXPECT_EQ(lv_obj_get_y(ui->custom_format_height_label), 44);
}

}  // namespace
