#include "panelui/tests/support/screens_fixture.h"

ScreensTest::ScreensTest() {
    g_screen_set = ScreenSet{};
    pending_binder_calls_clear();
}

void ScreensTest::start_gui() {
    gui_setup(ui);
    create_all_screens(ui);
}

void ScreensTest::show(lv_obj_t* scr) {
    lv_disp_load_scr(scr);
    hx.run(10);
}

lv_area_t ScreensTest::area(lv_obj_t* obj) {
    lv_obj_update_layout(lv_obj_get_screen(obj));
    lv_area_t a;
    lv_obj_get_coords(obj, &a);
    return a;
}

lv_obj_t* ScreensTest::touched(lv_coord_t x, lv_coord_t y) {
    lv_point_t p{x, y};
    return lv_indev_search_obj(lv_scr_act(), &p);
}

lv_obj_t* ScreensTest::field(const std::string& name) {
    for (const ScreenInfo& s : screen_table()) {
        const ScreenFieldInfo* f = screen_field_find(s, name);
        if (f) return screen_widget(ui, *f);
    }
    ADD_FAILURE() << "no field " << name;
    return nullptr;
}

uint32_t objects_below(const lv_obj_t* obj) {
    if (!obj) return 0;
    uint32_t n = 1;
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(obj); ++i)
        n += objects_below(lv_obj_get_child(obj, (int32_t)i));
    return n;
}
