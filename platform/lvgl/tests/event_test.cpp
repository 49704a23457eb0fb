// Event dispatch: order of handlers, filters, user data, bubbling, deletion from callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/lvgl/testkit/lvgl_testkit.h"

namespace {

// A new toolkit session for each test. hx must stay declared before scr: members are initialised
// in that order, and lv_scr_act() needs the display that hx registers.
class LvEvents : public ::testing::Test {
  protected:
    lvgl_testkit::Harness hx{320, 240};
    lv_obj_t* scr = lv_scr_act();
};

// Shared by the handlers below and not reset by the fixture, so each test that uses it clears it
// first.
std::vector<std::string> g_calls;

// Logs "a:<code>:<user data>". The user data is read as a C string, so this handler must be
// registered with one and not with null.
void record_a(lv_event_t* e) {
    lv_event_code_t c = lv_event_get_code(e);
    if (c != LV_EVENT_CLICKED && c != LV_EVENT_FOCUSED) return;  // not the internal ones
    g_calls.push_back(std::string("a:") + std::to_string(lv_event_get_code(e)) + ":" +
                      static_cast<const char*>(lv_event_get_user_data(e)));
}
void record_b(lv_event_t* e) {
    g_calls.push_back("b:" + std::to_string(lv_event_get_code(e)));
}

TEST_F(LvEvents, CallbacksRunInOrderWithTheirFilterAndUserData) {
    g_calls.clear();
    lv_obj_t* o = lv_obj_create(scr);
    static const char kOne[] = "one";
    static const char kTwo[] = "two";
    lv_obj_add_event_cb(o, record_a, LV_EVENT_ALL, const_cast<char*>(kOne));
    lv_obj_add_event_cb(o, record_b, LV_EVENT_CLICKED, nullptr);
    lv_obj_add_event_cb(o, record_a, LV_EVENT_CLICKED, const_cast<char*>(kTwo));
    lv_event_send(o, LV_EVENT_CLICKED, nullptr);
    lv_event_send(o, LV_EVENT_FOCUSED, nullptr);
    // CLICKED (7) reaches the three registrations in the order they were added; FOCUSED (14)
    // reaches only the first, whose filter is LV_EVENT_ALL. Codes are logged as numbers, so a
    // renumbered enum changes these strings.
    std::vector<std::string> want = {"a:7:one", "b:7", "a:7:two", "a:14:one"};
    EXPECT_EQ(g_calls, want);
    EXPECT_TRUE(lv_obj_remove_event_cb(o, record_b));
    g_calls.clear();
    lv_event_send(o, LV_EVENT_CLICKED, nullptr);
    // The two record_a registrations remain.
    EXPECT_EQ(g_calls.size(), 2u);
}

// Notes the state at the moment the callback runs, which shows whether the button's class handler
// has set it by then.
void check_pressed_state(lv_event_t* e) {
    if (lv_event_get_code(e) == LV_EVENT_PRESSED)
        g_calls.push_back(lv_obj_has_state(lv_event_get_target(e), LV_STATE_PRESSED) ? "pressed"
                                                                                     : "not yet");
}

TEST_F(LvEvents, ClassHandlerRunsBeforeUserCallbacks) {
    g_calls.clear();
    lv_obj_t* btn = lv_btn_create(scr);
    lv_obj_add_event_cb(btn, check_pressed_state, LV_EVENT_ALL, nullptr);
    lv_event_send(btn, LV_EVENT_PRESSED, nullptr);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], "pressed");
}

// For a bubbled event the target is still the child, while the current target is the object whose
// callback is running.
void record_target(lv_event_t* e) {
    g_calls.push_back(lv_event_get_target(e) == lv_event_get_current_target(e) ? "own" : "bubbled");
}

TEST_F(LvEvents, BubblingNeedsTheFlag) {
    g_calls.clear();
    lv_obj_t* parent = lv_obj_create(scr);
    lv_obj_t* child = lv_obj_create(parent);
    lv_obj_add_event_cb(parent, record_target, LV_EVENT_CLICKED, nullptr);
    lv_event_send(child, LV_EVENT_CLICKED, nullptr);
    EXPECT_TRUE(g_calls.empty());
    lv_obj_add_flag(child, LV_OBJ_FLAG_EVENT_BUBBLE);
    lv_event_send(child, LV_EVENT_CLICKED, nullptr);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], "bubbled");
    // Drawing and deletion events never bubble.
    g_calls.clear();
    // The child still has its bubble flag, so silence here comes from the event type and not from
    // a missing flag.
    lv_obj_add_event_cb(parent, record_target, LV_EVENT_DELETE, nullptr);
    lv_obj_del(child);
    EXPECT_TRUE(g_calls.empty());
}

// Set by the test before it sends the event, as delete_victim has no other way to learn what to
// delete.
lv_obj_t* g_victim = nullptr;
int g_after = 0;
void delete_victim(lv_event_t*) {
    lv_obj_del(g_victim);
}
void count_after(lv_event_t*) {
    ++g_after;
}

TEST_F(LvEvents, DeletingInsideACallbackStopsTheDispatchSafely) {
    struct Case {
        const char* name;
        bool delete_parent;  // the callback deletes an ancestor of the target instead
    } cases[] = {{"the target itself", false}, {"an ancestor of the target", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_after = 0;
        lv_obj_t* parent = lv_obj_create(scr);
        lv_obj_t* child = lv_obj_create(parent);
        // With bubbling on, the parent's count_after would run too if the dispatch went on, so
        // g_after staying 0 covers both the later callback on the child and the step up to the
        // parent.
        lv_obj_add_flag(child, LV_OBJ_FLAG_EVENT_BUBBLE);
        g_victim = c.delete_parent ? parent : child;
        lv_obj_add_event_cb(child, delete_victim, LV_EVENT_CLICKED, nullptr);
        lv_obj_add_event_cb(child, count_after, LV_EVENT_CLICKED, nullptr);
        lv_obj_add_event_cb(parent, count_after, LV_EVENT_CLICKED, nullptr);
        // LV_RES_INV tells the sender that the target is gone and must not be used again.
        EXPECT_EQ(lv_event_send(child, LV_EVENT_CLICKED, nullptr), LV_RES_INV);
        EXPECT_EQ(g_after, 0);
        // Holds in both cases, because deleting the parent deletes its children.
        EXPECT_FALSE(lv_obj_is_valid(child));
        // In the other case the callback has already deleted the parent.
        if (!c.delete_parent) lv_obj_del(parent);
    }
}

TEST_F(LvEvents, DeletingThePressedObjectFromItsClickCallbackUnderInput) {
    // The object is deleted while the pointer still tracks it; the release must not touch it.
    lv_obj_t* btn = lv_btn_create(scr);
    lv_obj_set_pos(btn, 10, 10);
    lv_obj_set_size(btn, 100, 50);
    g_victim = btn;
    // Deletes on PRESSED, so the rest of the tap, about 100 ms of holding and then the release,
    // runs with the button gone. The tap at (50, 30) hits it, as it covers x 10 to 109 and y 10 to
    // 59.
    lv_obj_add_event_cb(btn, delete_victim, LV_EVENT_PRESSED, nullptr);
    hx.tap(50, 30);
    EXPECT_FALSE(lv_obj_is_valid(btn));
    // The group must not keep its focus on the deleted button.
    EXPECT_EQ(lv_group_get_focused(hx.group()), nullptr);
}

}  // namespace
