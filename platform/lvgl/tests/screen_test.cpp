// Screen loading: immediate loads, the event order, auto-delete, loads in progress.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/lvgl/testkit/lvgl_testkit.h"

using lvgl_testkit::EventLog;
using Lines = std::vector<std::string>;

namespace {

// Checks how LVGL swaps one screen for another, both at once and after a delay. The tests create
// parentless objects as screens, make one active, start a load of the other, then read back the
// active screen, the display's pending-load fields and whether the old screen still exists. The
// event log records what the watched screens receive, in order. File-level globals carry values
// between a test body and its plain-function event callbacks, so they are set or read around the
// step that triggers the callback.
class LvScreens : public ::testing::Test {
  protected:
    // Members are destroyed in reverse order, so declaring the log before hx keeps it alive while
    // hx is torn down. Swapping the two lines would break that.
    EventLog log;  // outlives the objects it watches
    lvgl_testkit::Harness hx{400, 300};
};

lv_obj_t* g_act_seen = nullptr;
// Each matching event overwrites the last value, so the test sees the screen that was active at
// the final load or unload event.
void note_active(lv_event_t* e) {
    lv_event_code_t c = lv_event_get_code(e);
    if (c == LV_EVENT_SCREEN_LOADED || c == LV_EVENT_SCREEN_UNLOADED)
        g_act_seen = lv_disp_get_scr_act(lv_disp_get_default());
}

TEST_F(LvScreens, ImmediateLoadEventOrderAndAutoDelete) {
    lv_obj_t* a = lv_obj_create(nullptr);
    lv_obj_t* b = lv_obj_create(nullptr);
    lv_disp_load_scr(a);
    // Watching starts after the first load, which keeps that load's own events out of the expected
    // list.
    log.watch(a, "a");
    log.watch(b, "b");
    lv_obj_add_event_cb(a, note_active, LV_EVENT_ALL, nullptr);
    // With zero time and zero delay the whole swap finishes inside this call, so the checks below
    // need no hx.run.
    lv_scr_load_anim(b, LV_SCR_LOAD_ANIM_NONE, 0, 0, true);
    Lines want = {"a:SCREEN_UNLOAD_START", "b:SCREEN_LOAD_START", "b:SCREEN_LOADED",
                  "a:SCREEN_UNLOADED", "a:DELETE"};
    EXPECT_EQ(log.lines(), want);
    EXPECT_EQ(g_act_seen, b);  // already the new screen inside the old one's handler
    EXPECT_EQ(lv_scr_act(), b);
    EXPECT_FALSE(lv_obj_is_valid(a));
    lv_disp_t* d = lv_disp_get_default();
    EXPECT_EQ(d->prev_scr, nullptr);
    EXPECT_EQ(d->scr_to_load, nullptr);
}

TEST_F(LvScreens, WithoutAutoDeleteTheOldScreenStays) {
    lv_obj_t* a = lv_obj_create(nullptr);
    lv_obj_t* b = lv_obj_create(nullptr);
    lv_disp_load_scr(a);
    lv_scr_load_anim(b, LV_SCR_LOAD_ANIM_NONE, 0, 0, false);
    EXPECT_TRUE(lv_obj_is_valid(a));
    // Loading the shown screen again changes nothing, even with auto-delete.
    lv_scr_load_anim(b, LV_SCR_LOAD_ANIM_NONE, 0, 0, true);
    EXPECT_TRUE(lv_obj_is_valid(b));
    EXPECT_EQ(lv_scr_act(), b);
}

lv_obj_t* g_target_screen = nullptr;
// Deletes the screen that holds the clicked button while the click is still being handled, the
// hardest moment for auto-delete.
void back_button_cb(lv_event_t* e) {
    if (lv_event_get_code(e) == LV_EVENT_CLICKED)
        lv_scr_load_anim(g_target_screen, LV_SCR_LOAD_ANIM_NONE, 0, 0, true);
}

TEST_F(LvScreens, BackButtonDeletesItsOwnScreenFromItsCallback) {
    lv_obj_t* media = lv_obj_create(nullptr);
    lv_obj_t* input = lv_obj_create(nullptr);
    lv_obj_t* panel = lv_obj_create(media);
    lv_obj_set_size(panel, 400, 300);
    lv_obj_t* back = lv_btn_create(panel);
    lv_obj_set_size(back, 95, 95);
    lv_obj_add_event_cb(back, back_button_cb, LV_EVENT_ALL, nullptr);
    lv_disp_load_scr(media);
    g_target_screen = input;
    hx.run(20);
    // The button is 95 by 95 in the top left corner of the screen, so (40, 40) falls inside it.
    hx.tap(40, 40);
    EXPECT_EQ(lv_scr_act(), input);
    EXPECT_FALSE(lv_obj_is_valid(media));
    EXPECT_EQ(lv_group_get_obj_count(hx.group()), 0u);
    hx.run(100);  // the next reads and refreshes must not touch the deleted screen
}

TEST_F(LvScreens, TimedLoadMarksTheLoadInProgress) {
    lv_obj_t* a = lv_obj_create(nullptr);
    lv_obj_t* b = lv_obj_create(nullptr);
    lv_disp_load_scr(a);
    log.watch(a, "a");
    log.watch(b, "b");
    lv_disp_t* d = lv_disp_get_default();
    // The delay is 100 ms and the load then lasts 200 ms, so it starts at 100 and ends at 300.
    lv_scr_load_anim(b, LV_SCR_LOAD_ANIM_NONE, 200, 100, true);
    EXPECT_EQ(d->scr_to_load, b);
    EXPECT_EQ(lv_scr_act(), a);
    // At 150 ms the delay is over but the load is not: b is active, and a is still held in
    // prev_scr.
    hx.run(150);
    EXPECT_EQ(lv_scr_act(), b);
    EXPECT_EQ(d->prev_scr, a);
    // The clock is now at 350 ms, past the end at 300, so the old screen has been deleted and both
    // fields cleared.
    hx.run(200);
    EXPECT_EQ(d->prev_scr, nullptr);
    EXPECT_EQ(d->scr_to_load, nullptr);
    EXPECT_FALSE(lv_obj_is_valid(a));
    Lines want = {"a:SCREEN_UNLOAD_START", "b:SCREEN_LOAD_START", "b:SCREEN_LOADED",
                  "a:SCREEN_UNLOADED", "a:DELETE"};
    EXPECT_EQ(log.lines(), want);
}

}  // namespace
