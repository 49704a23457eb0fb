// Style resolution: state precedence, local against added records, inheritance, records.
#include <gtest/gtest.h>

#include "platform/lvgl/testkit/lvgl_testkit.h"

namespace {

// Checks which value LVGL picks when several styles set the same property on an object. The tests
// attach local values or shared style records, change the object's state or remove a style, and
// read the resolved value back through the style getters. Most need no drawing, since the getters
// resolve on the spot; sizes need a layout update first. Shared records must outlive the objects
// that use them, so the tests delete the object before they reset the record.
class LvStyles : public ::testing::Test {
  protected:
    lvgl_testkit::Harness hx{320, 240};
    lv_obj_t* scr = lv_scr_act();
};

// A value is a candidate when all its state bits are set on the object, and the candidate with the
// highest state value wins. With checked, focused and disabled set, the values 1, 2, 4, 5 and 6
// all match, and disabled outweighs even checked and focused together, giving 5.
TEST_F(LvStyles, HighestMatchingStateWins) {
    lv_obj_t* btn = lv_btn_create(scr);
    lv_obj_set_style_bg_color(btn, lv_color_hex(0x000001), LV_STATE_DEFAULT);
    lv_obj_set_style_bg_color(btn, lv_color_hex(0x000002), LV_STATE_CHECKED);
    lv_obj_set_style_bg_color(btn, lv_color_hex(0x000003), LV_STATE_PRESSED);
    lv_obj_set_style_bg_color(btn, lv_color_hex(0x000004), LV_STATE_FOCUSED);
    lv_obj_set_style_bg_color(btn, lv_color_hex(0x000005), LV_STATE_DISABLED);
    lv_obj_set_style_bg_color(btn, lv_color_hex(0x000006), LV_STATE_CHECKED | LV_STATE_FOCUSED);
    struct Case {
        const char* name;
        lv_state_t state;
        uint32_t want;
    } cases[] = {
        {"default", LV_STATE_DEFAULT, 1},
        {"checked", LV_STATE_CHECKED, 2},
        {"checked and pressed: pressed weighs more", LV_STATE_CHECKED | LV_STATE_PRESSED, 3},
        {"focused beats checked when no exact match", LV_STATE_FOCUSED | LV_STATE_EDITED, 4},
        {"exact match of checked and focused", LV_STATE_CHECKED | LV_STATE_FOCUSED, 6},
        {"disabled beats both", LV_STATE_CHECKED | LV_STATE_FOCUSED | LV_STATE_DISABLED, 5},
        {"a state with no style falls back to default", LV_STATE_EDITED, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // States pile up, so the previous case's bits must go first. This also drops any focus the
        // button gained when it was created.
        lv_obj_clear_state(btn, LV_STATE_ANY);
        lv_obj_add_state(btn, c.state);
        // The colours 1 to 6 serve as labels for the rules that set them. The mask removes the
        // alpha byte, which the colour type fills with 0xFF.
        EXPECT_EQ(lv_obj_get_style_bg_color(btn, LV_PART_MAIN).full & 0xFFFFFF, c.want);
    }
}

TEST_F(LvStyles, PartsAreSeparate) {
    lv_obj_t* sl = lv_slider_create(scr);
    lv_obj_set_style_bg_color(sl, lv_color_hex(0x111111), LV_PART_MAIN);
    lv_obj_set_style_bg_color(sl, lv_color_hex(0x222222), LV_PART_INDICATOR);
    // A selector combines one part with state bits, so this colour applies to the knob only while
    // the slider is focused.
    lv_obj_set_style_bg_color(sl, lv_color_hex(0x333333), LV_PART_KNOB | LV_STATE_FOCUSED);
    EXPECT_EQ(lv_obj_get_style_bg_color(sl, LV_PART_MAIN).full, 0xFF111111u);
    EXPECT_EQ(lv_obj_get_style_bg_color(sl, LV_PART_INDICATOR).full, 0xFF222222u);
    lv_obj_add_state(sl, LV_STATE_FOCUSED);
    EXPECT_EQ(lv_obj_get_style_bg_color(sl, LV_PART_KNOB).full, 0xFF333333u);
}

TEST_F(LvStyles, LocalBeatsAddedAndLaterAddedBeatsEarlier) {
    // Static because an object refers to the added record itself, and does not take a copy of its
    // properties.
    static lv_style_t first, second;
    lv_style_init(&first);
    lv_style_set_radius(&first, 1);
    lv_style_init(&second);
    lv_style_set_radius(&second, 2);
    lv_obj_t* o = lv_obj_create(scr);
    lv_obj_add_style(o, &first, 0);
    lv_obj_add_style(o, &second, 0);
    EXPECT_EQ(lv_obj_get_style_radius(o, 0), 2);
    lv_obj_set_style_radius(o, 9, 0);
    EXPECT_EQ(lv_obj_get_style_radius(o, 0), 9);
    // Peels the layers off from the top: without the local 9 the second record would apply, and
    // once that is removed too the first one's 1 shows again.
    lv_obj_remove_local_style_prop(o, LV_STYLE_RADIUS, 0);
    lv_obj_remove_style(o, &second, 0);
    EXPECT_EQ(lv_obj_get_style_radius(o, 0), 1);
    lv_obj_del(o);
    lv_style_reset(&first);
    lv_style_reset(&second);
}

TEST_F(LvStyles, TextPropertiesInheritToAButtonsLabel) {
    // With a default group the new button could take the focus at once, and the first read would
    // give the focused colour 0x2FDA64 in place of white.
    lv_group_set_default(nullptr);  // keep the button out of the focus
    lv_obj_t* btn = lv_btn_create(scr);
    lv_obj_t* label = lv_label_create(btn);
    lv_obj_set_style_text_color(btn, lv_color_hex(0xFFFFFF), 0);
    lv_obj_set_style_text_color(btn, lv_color_hex(0x2FDA64), LV_STATE_FOCUSED);
    lv_obj_set_style_bg_color(btn, lv_color_hex(0x123456), 0);
    EXPECT_EQ(lv_obj_get_style_text_color(label, 0).full, 0xFFFFFFFFu);
    // Only the button changes state. The label sets no text colour of its own, so its lookup goes
    // up to the parent and resolves there with the parent's state.
    lv_obj_add_state(btn, LV_STATE_FOCUSED);
    EXPECT_EQ(lv_obj_get_style_text_color(label, 0).full, 0xFF2FDA64u);
    // Not inherited: the label keeps the default background colour.
    EXPECT_EQ(lv_obj_get_style_bg_color(label, 0).full, 0xFFFFFFFFu);
    // The label's own value wins over the inherited one.
    lv_obj_set_style_text_color(label, lv_color_hex(0x000000), 0);
    EXPECT_EQ(lv_obj_get_style_text_color(label, 0).full, 0xFF000000u);
}

TEST_F(LvStyles, RecordCountsItsProperties) {
    lv_style_t s{};  // zeroed like a record in static storage
    EXPECT_EQ(s.prop_cnt, 0);
    lv_style_init(&s);
    lv_style_set_bg_opa(&s, LV_OPA_50);
    // The count is of distinct properties, not of setter calls, so the second bg_opa below leaves
    // it at 1.
    EXPECT_EQ(s.prop_cnt, 1);
    lv_style_set_bg_opa(&s, LV_OPA_60);  // same property: replaced
    EXPECT_EQ(s.prop_cnt, 1);
    lv_style_set_border_width(&s, 3);
    lv_style_set_radius(&s, 4);
    EXPECT_EQ(s.prop_cnt, 3);
    lv_style_value_t v;
    // The result is asserted before v is read, because v holds nothing useful unless the property
    // was found.
    ASSERT_EQ(lv_style_get_prop(&s, LV_STYLE_BG_OPA, &v), LV_RES_OK);
    EXPECT_EQ(v.num, LV_OPA_60);
    EXPECT_TRUE(lv_style_remove_prop(&s, LV_STYLE_BORDER_WIDTH));
    // Three properties less the border width leave two, and the radius must still be found after
    // the removal.
    EXPECT_EQ(s.prop_cnt, 2);
    ASSERT_EQ(lv_style_get_prop(&s, LV_STYLE_RADIUS, &v), LV_RES_OK);
    EXPECT_EQ(v.num, 4);
    // Resetting empties the record, so a later lookup reports the property as missing.
    lv_style_reset(&s);
    EXPECT_EQ(s.prop_cnt, 0);
    EXPECT_EQ(lv_style_get_prop(&s, LV_STYLE_RADIUS, &v), LV_RES_INV);
}

TEST_F(LvStyles, DefaultsWithoutAnyStyle) {
    lv_obj_t* o = lv_obj_create(scr);
    EXPECT_EQ(lv_obj_get_style_bg_opa(o, 0), LV_OPA_TRANSP);
    EXPECT_EQ(lv_obj_get_style_border_width(o, 0), 0);
    EXPECT_EQ(lv_obj_get_style_border_side(o, 0), LV_BORDER_SIDE_FULL);
    EXPECT_EQ(lv_obj_get_style_text_opa(o, 0), LV_OPA_COVER);
    EXPECT_EQ(lv_obj_get_style_pad_left(o, 0), 0);
    // The fixed theme gives scrollbars a look.
    EXPECT_GT(lv_obj_get_style_bg_opa(o, LV_PART_SCROLLBAR), 0);
    EXPECT_EQ(lv_obj_get_style_width(o, LV_PART_SCROLLBAR), 5);
}

TEST_F(LvStyles, ChangingASharedRecordIsReported) {
    static lv_style_t shared;
    lv_style_init(&shared);
    lv_style_set_width(&shared, 50);
    lv_obj_t* o = lv_obj_create(scr);
    lv_obj_add_style(o, &shared, 0);
    // Layout is normally deferred to the next refresh. Forcing it here makes the width readable
    // now.
    lv_obj_update_layout(o);
    EXPECT_EQ(lv_obj_get_width(o), 50);
    lv_style_set_width(&shared, 70);
    // A setter on a record does not know which objects use it. This report marks them for a new
    // layout; without it the object could keep its width of 50.
    lv_obj_report_style_change(&shared);
    lv_obj_update_layout(o);
    EXPECT_EQ(lv_obj_get_width(o), 70);
    // The object goes first, so that it never refers to a record that has been reset.
    lv_obj_del(o);
    lv_style_reset(&shared);
}

}  // namespace
