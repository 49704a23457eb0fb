#include "panelui/tools/screen_build.h"

#include <cstdint>

#include "panelui/gui/pages/gui_pages.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/gui/screens/screen_table.h"
#include "platform/lvgl/testkit/lvgl_testkit.h"

namespace {

void callbacks_detach(lv_obj_t* obj) {
    if (!obj) return;
    for (const lvgl_testkit::EventCallback& c : lvgl_testkit::event_callbacks(obj))
        lv_obj_remove_event_cb(obj, c.cb);
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(obj); ++i)
        callbacks_detach(lv_obj_get_child(obj, static_cast<int32_t>(i)));
}

}  // namespace

void screens_build_detached() {
    // Each build is in a toolkit of its own: the widgets of an earlier one are gone with it, and
    // the screen set and the pages must not point at them (a second build read them freed).
    gui_pages_forget_widgets();
    g_screen_set = ScreenSet{};
    // What gui_setup does, with the first home screen's callbacks off before it is shown.
    mark_screens_deleted(&g_screen_set);
    setup_screen_home(&g_screen_set);
    callbacks_detach(g_screen_set.home_scr);
    lv_disp_load_scr(g_screen_set.home_scr);
    create_all_screens(&g_screen_set);
    for (const ScreenInfo& screen : screen_table())
        callbacks_detach(screen_obj(&g_screen_set, screen));
}
