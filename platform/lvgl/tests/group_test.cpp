// Groups and the encoder: focus order, skipping, edit mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/lvgl/testkit/lvgl_testkit.h"

using lvgl_testkit::EventLog;
using Lines = std::vector<std::string>;

namespace {

// Checks which objects a group takes in, how its focus moves, and when encoder turns change a
// value instead of the focus. Most tests use the harness's default group, which focusable widgets
// join on creation, and drive it with turns and pushes followed by a run that lets them take
// effect. Others make a group of their own and call its functions directly. Where the order of
// events matters, the log is compared as a whole list, so an extra event fails as surely as a
// missing one.
class LvGroups : public ::testing::Test {
  protected:
    EventLog log;  // outlives the objects it watches
    lvgl_testkit::Harness hx{800, 600};
    // Members are initialised in declaration order, so this has to stay below hx, which sets up
    // the display whose screen is read.
    lv_obj_t* scr = lv_scr_act();
};

TEST_F(LvGroups, FocusableKindsJoinTheDefaultGroupAndTheFirstGetsFocus) {
    lv_obj_t* plain = lv_obj_create(scr);
    lv_obj_t* label = lv_label_create(scr);
    lv_obj_t* btn = lv_btn_create(scr);
    lv_obj_t* sw = lv_switch_create(scr);
    lv_obj_t* slider = lv_slider_create(scr);
    lv_obj_t* bar = lv_bar_create(scr);
    EXPECT_EQ(lv_obj_get_group(plain), nullptr);
    EXPECT_EQ(lv_obj_get_group(label), nullptr);
    EXPECT_EQ(lv_obj_get_group(bar), nullptr);
    EXPECT_EQ(lv_obj_get_group(btn), hx.group());
    EXPECT_EQ(lv_obj_get_group(sw), hx.group());
    EXPECT_EQ(lv_obj_get_group(slider), hx.group());
    EXPECT_EQ(lv_group_get_obj_count(hx.group()), 3u);
    // The plain object and the label were created earlier but joined no group, so the button is
    // the first member.
    EXPECT_EQ(lv_group_get_focused(hx.group()), btn);
    EXPECT_TRUE(lv_obj_has_state(btn, LV_STATE_FOCUSED));
}

TEST_F(LvGroups, AddingToAnEmptyGroupSendsFocused) {
    lv_group_t* g = lv_group_create();
    // A plain object joins no group by itself, so the add below is the only cause of the event.
    lv_obj_t* o = lv_obj_create(scr);
    log.watch(o, "o");
    lv_group_add_obj(g, o);
    Lines want = {"o:FOCUSED"};
    EXPECT_EQ(log.lines(), want);
    lv_group_remove_all_objs(g);
    // The log was not cleared, so the expected list grows along with it.
    want.push_back("o:DEFOCUSED");
    EXPECT_EQ(log.lines(), want);
    EXPECT_EQ(lv_group_get_focused(g), nullptr);
    EXPECT_EQ(lv_obj_get_group(o), nullptr);
    lv_group_del(g);
}

TEST_F(LvGroups, NextAndPrevSkipHiddenAndDisabledAndWrap) {
    lv_group_t* g = lv_group_create();
    lv_obj_t* items[5];
    lv_obj_t* hidden_parent = lv_obj_create(scr);
    for (int i = 0; i < 5; ++i) {
        items[i] = lv_obj_create(i == 3 ? hidden_parent : scr);
        lv_group_add_obj(g, items[i]);
    }
    // These changes come after the adds, when items[0] already holds the focus it got as first
    // member.
    lv_obj_add_flag(items[1], LV_OBJ_FLAG_HIDDEN);
    lv_obj_add_state(items[2], LV_STATE_DISABLED);
    lv_obj_add_flag(hidden_parent, LV_OBJ_FLAG_HIDDEN);  // hides items[3] through its parent
    ASSERT_EQ(lv_group_get_focused(g), items[0]);
    // From 0, next passes the hidden 1, the disabled 2 and the covered 3 and lands on 4; next
    // again wraps to 0. Prev wraps back to 4, and prev again passes 3, 2 and 1 to reach 0.
    struct Step {
        bool next;
        int want;
    } steps[] = {{true, 4}, {true, 0}, {false, 4}, {false, 0}};
    for (const auto& s : steps) {
        if (s.next)
            lv_group_focus_next(g);
        else
            lv_group_focus_prev(g);
        EXPECT_EQ(lv_group_get_focused(g), items[s.want]);
    }
    // With every other member unavailable the focus stays.
    lv_obj_add_state(items[4], LV_STATE_DISABLED);
    lv_group_focus_next(g);
    EXPECT_EQ(lv_group_get_focused(g), items[0]);
    lv_group_del(g);
}

TEST_F(LvGroups, DeletingTheFocusedObjectMovesFocusOn) {
    lv_obj_t* a = lv_btn_create(scr);
    lv_obj_t* b = lv_btn_create(scr);
    ASSERT_EQ(lv_group_get_focused(hx.group()), a);
    // The focus has moved by the time the delete returns; no run is needed in between.
    lv_obj_del(a);
    EXPECT_EQ(lv_group_get_focused(hx.group()), b);
    EXPECT_EQ(lv_group_get_obj_count(hx.group()), 1u);
}

TEST_F(LvGroups, EncoderTurnsMoveFocusWithKeyFocusState) {
    lv_obj_t* a = lv_btn_create(scr);
    lv_obj_t* b = lv_btn_create(scr);
    lv_obj_t* c = lv_btn_create(scr);
    log.watch(a, "a");
    log.watch(b, "b");
    log.watch(c, "c");
    // Two steps are two separate moves: b gets the focus and loses it again before c has it, and
    // the old holder is told before the new one.
    hx.turn(2);
    hx.run(60);
    Lines want = {"a:DEFOCUSED", "b:FOCUSED", "b:DEFOCUSED", "c:FOCUSED"};
    EXPECT_EQ(log.lines(), want);
    EXPECT_TRUE(lv_obj_has_state(c, LV_STATE_FOCUSED | LV_STATE_FOCUS_KEY));
    // The masked comparison wants both focus bits set together and the third bit of the mask
    // clear.
    EXPECT_EQ(lv_obj_get_state(c) & 0x07, LV_STATE_FOCUSED | LV_STATE_FOCUS_KEY);
    hx.turn(-3);
    hx.run(60);
    EXPECT_EQ(lv_group_get_focused(hx.group()), c);  // wrapped all the way round
}

TEST_F(LvGroups, EncoderPushClicksAButton) {
    lv_obj_t* a = lv_btn_create(scr);
    log.watch(a, "a");
    // The only button already has the focus, so no FOCUSED comes before the push.
    hx.click_encoder();
    Lines want = {"a:PRESSED", "a:PRESSING", "a:RELEASED", "a:SHORT_CLICKED", "a:CLICKED"};
    EXPECT_EQ(log.lines(), want);
}

TEST_F(LvGroups, EncoderEditsASlider) {
    lv_obj_t* btn = lv_btn_create(scr);
    lv_obj_t* slider = lv_slider_create(scr);
    lv_slider_set_range(slider, -280, 200);
    lv_slider_set_value(slider, -10, LV_ANIM_OFF);
    // The button joined first and holds the focus. Moving it before the watch starts keeps FOCUSED
    // out of the log.
    lv_group_focus_obj(slider);
    log.watch(slider, "s");

    // A push and release on an editable object enters edit mode.
    hx.click_encoder();
    EXPECT_TRUE(lv_group_get_editing(hx.group()));
    EXPECT_TRUE(lv_obj_has_state(slider, LV_STATE_EDITED));

    // Drops the events of the push, so that the list below holds only those of the turns.
    log.clear();
    // A step changes the value by one: -10 goes up three to -7, then down one to -8. These four
    // steps give the four pairs of events expected below.
    hx.turn(3);
    hx.run(60);
    EXPECT_EQ(lv_slider_get_value(slider), -7);
    hx.turn(-1);
    hx.run(60);
    EXPECT_EQ(lv_slider_get_value(slider), -8);
    // The slider's own handling of KEY runs first and sends VALUE_CHANGED from inside it.
    Lines want = {"s:VALUE_CHANGED", "s:KEY", "s:VALUE_CHANGED", "s:KEY",
                  "s:VALUE_CHANGED", "s:KEY", "s:VALUE_CHANGED", "s:KEY"};
    EXPECT_EQ(log.lines(), want);
    EXPECT_EQ(lv_group_get_focused(hx.group()), slider);

    // Another push gives editing back (the group has somewhere else to go); turns navigate.
    hx.click_encoder();
    EXPECT_FALSE(lv_group_get_editing(hx.group()));
    EXPECT_FALSE(lv_obj_has_state(slider, LV_STATE_EDITED));
    // The slider is the last member, so one step on wraps to the button. The unchanged value shows
    // that the turn went to the group and not to the slider.
    hx.turn(1);
    hx.run(60);
    EXPECT_EQ(lv_group_get_focused(hx.group()), btn);
    EXPECT_EQ(lv_slider_get_value(slider), -8);
}

TEST_F(LvGroups, SliderAloneInItsGroupStaysInEditMode) {
    lv_obj_t* slider = lv_slider_create(scr);
    hx.click_encoder();
    ASSERT_TRUE(lv_group_get_editing(hx.group()));
    hx.click_encoder();
    EXPECT_TRUE(lv_group_get_editing(hx.group()));
    // The slider starts at 0, so five steps that reach it as edits give 5.
    hx.turn(5);
    hx.run(60);
    EXPECT_EQ(lv_slider_get_value(slider), 5);
    // A long push does not leave either: there is nowhere to navigate.
    hx.push();
    // 2200 is past the 2000 at which the pointer tests see LONG_PRESSED.
    hx.run(2200);
    hx.let_go();
    hx.run(60);
    EXPECT_TRUE(lv_group_get_editing(hx.group()));
}

TEST_F(LvGroups, LongPushTogglesEditModeWhenThereIsSomewhereToGo) {
    lv_obj_t* slider = lv_slider_create(scr);
    // This second member is the somewhere to go: without it the second long push would leave the
    // slider in edit mode.
    lv_btn_create(scr);
    lv_group_focus_obj(slider);
    hx.push();
    hx.run(2200);
    hx.let_go();
    hx.run(60);
    EXPECT_TRUE(lv_group_get_editing(hx.group()));
    hx.push();
    hx.run(2200);
    hx.let_go();
    hx.run(60);
    EXPECT_FALSE(lv_group_get_editing(hx.group()));
}

}  // namespace

namespace {

TEST_F(LvGroups, FocusScrollsAnItemBelowTheFoldIntoView) {
    lv_obj_t* menu = lv_obj_create(scr);
    lv_obj_set_size(menu, 300, 250);
    lv_obj_t* items[6];
    for (int i = 0; i < 6; ++i) {
        items[i] = lv_btn_create(menu);
        // The items start at 0, 100 and so on up to 500 in a menu 250 high, so items[4] at 400
        // begins out of view.
        lv_obj_set_pos(items[i], 0, (lv_coord_t)(i * 100));
        lv_obj_set_size(items[i], 200, 90);
    }
    // Works out the coordinates first, so that the focus has real positions to scroll by.
    lv_obj_update_layout(scr);
    hx.turn(4);
    hx.run(60);
    ASSERT_EQ(lv_group_get_focused(hx.group()), items[4]);
    EXPECT_GT(lv_obj_get_scroll_y(menu), 0);
    EXPECT_GE(items[4]->coords.y1, menu->coords.y1);
    EXPECT_LE(items[4]->coords.y2, menu->coords.y2);
    // Without SCROLLABLE the menu stays put.
    lv_obj_scroll_to_y(menu, 0, LV_ANIM_OFF);
    lv_obj_clear_flag(menu, LV_OBJ_FLAG_SCROLLABLE);
    // The focus goes on to items[5] at 500, far below the visible part, so any scrolling would
    // show here.
    hx.turn(1);
    hx.run(60);
    EXPECT_EQ(lv_obj_get_scroll_y(menu), 0);
}

}  // namespace
