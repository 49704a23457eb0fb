// Pointer input driven with a fake tick: exact event sequences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/lvgl/testkit/lvgl_testkit.h"

using lvgl_testkit::EventLog;
using Lines = std::vector<std::string>;

namespace {

// Presses, moves and releases a pointer through the harness and lets time pass with run, then
// checks which events arrived, in what order and at what tick. The log records events as text,
// which gives the order but not the time or the state at that moment. Where those matter, small
// callbacks store them in variables at file level, because LVGL takes plain functions. Objects are
// placed by fixed coordinates, so the touch points depend on the positions and sizes given in the
// same test.
class LvPointer : public ::testing::Test {
  protected:
    EventLog log;  // outlives the objects it watches
    lvgl_testkit::Harness hx{800, 600};
    lv_obj_t* scr = lv_scr_act();

    // The button joins the harness's group, so the first one a test makes also takes the focus.
    lv_obj_t* button(lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w = 100,
                     lv_coord_t h = 60) {
        lv_obj_t* b = lv_btn_create(parent);
        lv_obj_set_pos(b, x, y);
        lv_obj_set_size(b, w, h);
        return b;
    }
};

// Pairs an event with the tick at which it came, so that the gaps between events can be measured.
struct Stamp {
    lv_event_code_t code;
    uint32_t tick;
};
std::vector<Stamp> g_stamps;
void stamp(lv_event_t* e) {
    lv_event_code_t c = lv_event_get_code(e);
    // PRESSING and RELEASED are left out, which gives the stamps fixed places: 0 pressed, 1 long
    // pressed, 2 repeat, 3 clicked.
    if (c == LV_EVENT_PRESSED || c == LV_EVENT_LONG_PRESSED || c == LV_EVENT_LONG_PRESSED_REPEAT ||
        c == LV_EVENT_CLICKED)
        g_stamps.push_back({c, lv_tick_get()});
}

TEST_F(LvPointer, ShortTouch) {
    lv_obj_t* b = button(scr, 100, 100);
    log.watch(b, "btn");
    // The button covers 100 to 199 across and 100 to 159 down, so the touch lands in its middle.
    hx.tap(150, 130, 200);
    Lines want = {"btn:PRESSED", "btn:PRESSING", "btn:RELEASED", "btn:SHORT_CLICKED",
                  "btn:CLICKED"};
    EXPECT_EQ(log.lines(), want);
    EXPECT_FALSE(lv_obj_has_state(b, LV_STATE_PRESSED));
}

TEST_F(LvPointer, LongPressAt2000AndRepeatEvery1000) {
    // The stamps outlive a single test, so old ones must go before the places are counted.
    g_stamps.clear();
    lv_obj_t* b = button(scr, 100, 100);
    log.watch(b, "btn");
    lv_obj_add_event_cb(b, stamp, LV_EVENT_ALL, nullptr);
    hx.press(150, 130);
    // Long enough for the long press at 2000 and the repeat at 3000, and over before another
    // repeat at 4000.
    hx.run(3600);
    EXPECT_TRUE(lv_obj_has_state(b, LV_STATE_PRESSED));
    hx.release();
    hx.run(100);
    // PRESSING stands once between two other events, however long the touch rests there.
    Lines want = {"btn:PRESSED",
                  "btn:PRESSING",
                  "btn:LONG_PRESSED",
                  "btn:PRESSING",
                  "btn:LONG_PRESSED_REPEAT",
                  "btn:PRESSING",
                  "btn:RELEASED",
                  "btn:CLICKED"};
    EXPECT_EQ(log.lines(), want);  // no SHORT_CLICKED after a long press
    // Stops the test on a wrong count, before the places below are read.
    ASSERT_EQ(g_stamps.size(), 4u);
    EXPECT_EQ(g_stamps[1].tick - g_stamps[0].tick, 2000u);
    EXPECT_EQ(g_stamps[2].tick - g_stamps[1].tick, 1000u);
    EXPECT_EQ(g_stamps[3].code, LV_EVENT_CLICKED);
}

bool g_checked_at_click = false;
// Reads the state while CLICKED is being handled; a look after the tap could not tell whether the
// toggle came before or after it.
void remember_checked(lv_event_t* e) {
    if (lv_event_get_code(e) == LV_EVENT_CLICKED)
        g_checked_at_click = lv_obj_has_state(lv_event_get_target(e), LV_STATE_CHECKED);
}

TEST_F(LvPointer, SwitchTogglesAtReleaseBeforeClicked) {
    lv_obj_t* sw = lv_switch_create(scr);
    lv_obj_set_pos(sw, 50, 50);
    lv_obj_set_size(sw, 100, 50);
    log.watch(sw, "sw");
    lv_obj_add_event_cb(sw, remember_checked, LV_EVENT_ALL, nullptr);
    hx.tap(100, 75);
    // The toggle happens in the switch's own handling of RELEASED, so VALUE_CHANGED reaches the
    // callbacks first; the switch had the focus already as the group's first member.
    Lines want = {"sw:PRESSED",  "sw:PRESSING",      "sw:VALUE_CHANGED",
                  "sw:RELEASED", "sw:SHORT_CLICKED", "sw:CLICKED"};
    EXPECT_EQ(log.lines(), want);
    EXPECT_TRUE(g_checked_at_click);
    // The second tap switches back. The flag was left true by the first, so reading false also
    // proves that the callback ran again.
    hx.tap(100, 75);
    EXPECT_FALSE(g_checked_at_click);
}

TEST_F(LvPointer, ClickFocusMovesTheGroupFocus) {
    lv_obj_t* a = button(scr, 10, 10);
    lv_obj_t* b = button(scr, 200, 10);
    ASSERT_EQ(lv_group_get_focused(hx.group()), a);  // the first member got the focus
    log.watch(a, "a");
    log.watch(b, "b");
    hx.tap(250, 40);
    // The focus moves right after PRESSED, not at the release, and a loses it before b gets it.
    Lines want = {"b:PRESSED",  "a:DEFOCUSED",     "b:FOCUSED", "b:PRESSING",
                  "b:RELEASED", "b:SHORT_CLICKED", "b:CLICKED"};
    EXPECT_EQ(log.lines(), want);
    EXPECT_EQ(lv_group_get_focused(hx.group()), b);
    EXPECT_TRUE(lv_obj_has_state(b, LV_STATE_FOCUSED));
    EXPECT_FALSE(lv_obj_has_state(b, LV_STATE_FOCUS_KEY));  // a touch is not a key focus
    EXPECT_FALSE(lv_obj_has_state(a, LV_STATE_FOCUSED));
}

TEST_F(LvPointer, TouchPassesToTheObjectBelow) {
    struct Case {
        const char* name;
        void (*make_top_inert)(lv_obj_t*);
    } cases[] = {
        {"disabled", [](lv_obj_t* o) { lv_obj_add_state(o, LV_STATE_DISABLED); }},
        {"not clickable", [](lv_obj_t* o) { lv_obj_clear_flag(o, LV_OBJ_FLAG_CLICKABLE); }},
        {"hidden", [](lv_obj_t* o) { lv_obj_add_flag(o, LV_OBJ_FLAG_HIDDEN); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // The upper button spans 150 to 249 and 120 to 169, wholly within the lower one, so the
        // tap at (200, 145) is over both and over the centred label.
        lv_obj_t* below = button(scr, 100, 100, 200, 100);
        lv_obj_t* top = button(scr, 150, 120, 100, 50);
        lv_obj_t* top_label = lv_label_create(top);  // labels never take touches
        lv_obj_center(top_label);
        c.make_top_inert(top);
        log.watch(below, "below");
        log.watch(top, "top");
        hx.tap(200, 145);
        // front and back need at least one line.
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines().front(), "below:PRESSED");
        EXPECT_EQ(log.lines().back(), "below:CLICKED");
        // Searching from position 0 backwards matches only at the start of the line, so this finds
        // events of the upper button alone.
        for (const auto& l : log.lines())
            EXPECT_EQ(l.rfind("top:", 0), std::string::npos) << l;
        // Removes both buttons, so that the next case builds its own on an empty screen.
        lv_obj_clean(scr);
    }
}

TEST_F(LvPointer, DragScrollsATallPanelAndDoesNotClick) {
    lv_obj_t* panel = lv_obj_create(scr);
    lv_obj_set_pos(panel, 0, 0);
    lv_obj_set_size(panel, 400, 300);
    lv_obj_t* item = nullptr;
    // Ten rows of 100 far exceed the panel's height of 300, so there is plenty to scroll. The
    // second row lies under the press at y 150.
    for (int i = 0; i < 10; ++i) {
        lv_obj_t* b = button(panel, 0, (lv_coord_t)(i * 100), 300, 90);
        if (i == 1) item = b;
    }
    log.watch(item, "item");
    // The coordinates must be worked out before the starting position is read.
    lv_obj_update_layout(scr);
    lv_coord_t y0 = item->coords.y1;
    hx.press(100, 150);
    hx.run(60);
    // Goes up 120 in steps of 20, with time for each to be read. The check for more than 90 leaves
    // room for the travel spent before scrolling sets in.
    for (int y = 150; y >= 30; y -= 20) {
        hx.move_to(100, (lv_coord_t)y);
        hx.run(50);
    }
    hx.release();
    hx.run(60);
    EXPECT_GT(lv_obj_get_scroll_y(panel), 90);
    // The row has moved by exactly the distance scrolled.
    EXPECT_EQ(item->coords.y1, y0 - lv_obj_get_scroll_y(panel));
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().front(), "item:PRESSED");
    bool lost = false, clicked = false;
    for (const auto& l : log.lines()) {
        // Once the drag scrolls, the row gets PRESS_LOST, and letting go later gives it no click.
        lost |= l == "item:PRESS_LOST";
        clicked |= l == "item:CLICKED" || l == "item:SHORT_CLICKED";
    }
    EXPECT_TRUE(lost);
    EXPECT_FALSE(clicked);
}

TEST_F(LvPointer, NoScrollWhenTheContentFitsOrScrollingIsOff) {
    lv_obj_t* panel = lv_obj_create(scr);
    lv_obj_set_size(panel, 400, 300);
    lv_obj_t* tall = lv_obj_create(panel);
    // At 900 in a panel of 300 the content does overflow, so it is the cleared flags that keep the
    // drag from scrolling.
    lv_obj_set_size(tall, 100, 900);
    lv_obj_clear_flag(panel, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_clear_flag(tall, LV_OBJ_FLAG_SCROLLABLE);
    hx.press(50, 200);
    hx.run(60);
    hx.move_to(50, 50);
    hx.run(60);
    hx.release();
    hx.run(60);
    EXPECT_EQ(lv_obj_get_scroll_y(panel), 0);
}

lv_dir_t g_gesture = LV_DIR_NONE;
// The acting input device is known only while an event is being handled, so the direction is taken
// here and kept.
void on_gesture(lv_event_t* e) {
    if (lv_event_get_code(e) == LV_EVENT_GESTURE)
        g_gesture = lv_indev_get_gesture_dir(lv_indev_get_act());
}

TEST_F(LvPointer, SwipeOverAChildIsAGestureOfTheScreen) {
    g_gesture = LV_DIR_NONE;
    lv_obj_t* frame = lv_obj_create(scr);
    // The frame covers the whole screen, so the touch lands on it and the gesture has to travel up
    // to reach the callback on scr.
    lv_obj_set_size(frame, 800, 600);
    lv_obj_add_event_cb(scr, on_gesture, LV_EVENT_ALL, nullptr);
    log.watch(frame, "frame");
    hx.press(600, 300);
    hx.run(60);
    // x falls from 600 to 200 while y stays at 300, which makes the direction plainly left.
    for (int x = 560; x >= 200; x -= 40) {
        hx.move_to((lv_coord_t)x, 300);
        hx.run(50);
    }
    hx.release();
    hx.run(60);
    EXPECT_EQ(g_gesture, LV_DIR_LEFT);
}

}  // namespace
