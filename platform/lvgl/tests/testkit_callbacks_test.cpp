// The test kit's read-out of the callbacks registered on an object.
#include <gtest/gtest.h>

#include "platform/lvgl/testkit/lvgl_testkit.h"

namespace {

// Registers two callbacks on a button and checks that the test kit reads them back with their
// function, event filter and user data, in the order they were added. The callbacks are empty
// because they serve only as distinct addresses to compare.
void first_cb(lv_event_t*) {}
void second_cb(lv_event_t*) {}

TEST(LvTestkitCallbacks, ListsCallbackFilterAndUserDataInRegistrationOrder) {
    lvgl_testkit::Harness hx(100, 100);
    lv_obj_t* btn = lv_btn_create(lv_scr_act());
    EXPECT_TRUE(lvgl_testkit::event_callbacks(btn).empty());

    int data = 0;
    lv_obj_add_event_cb(btn, first_cb, LV_EVENT_ALL, nullptr);
    // This entry differs from the first in function, filter and user data, so a mix-up between
    // entries would show.
    lv_obj_add_event_cb(btn, second_cb, LV_EVENT_CLICKED, &data);
    auto cbs = lvgl_testkit::event_callbacks(btn);
    ASSERT_EQ(cbs.size(), 2u);
    EXPECT_EQ(cbs[0].cb, first_cb);
    EXPECT_EQ(cbs[0].filter, LV_EVENT_ALL);
    EXPECT_EQ(cbs[0].user_data, nullptr);
    EXPECT_EQ(cbs[1].cb, second_cb);
    EXPECT_EQ(cbs[1].filter, LV_EVENT_CLICKED);
    EXPECT_EQ(cbs[1].user_data, &data);

    // After the removal second_cb moves up to index 0. The list has to be fetched again to show
    // this.
    lv_obj_remove_event_cb(btn, first_cb);
    cbs = lvgl_testkit::event_callbacks(btn);
    ASSERT_EQ(cbs.size(), 1u);
    EXPECT_EQ(cbs[0].cb, second_cb);
    EXPECT_TRUE(lvgl_testkit::event_callbacks(nullptr).empty());
}

}  // namespace
