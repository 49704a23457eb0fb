/*
 * Builds the screens on a fresh toolkit and reads back where widgets stand, what a touch reaches
 * and where two pictures differ. The screen set and the pages' widget pointers are global, so they
 * are cleared both before and after a test; start_gui must fill the set before its screens are
 * shown.
 */
#include "panelui/tests/support/screens_fixture.h"

#include "panelui/gui/pages/gui_pages.h"

#include <cstdlib>
#include <initializer_list>

ScreensTest::ScreensTest() {
    // Pages keep widget pointers across screens: none may outlive the previous test's toolkit.
    gui_pages_forget_widgets();
    g_screen_set = ScreenSet{};
    binder_calls_clear();
}

ScreensTest::~ScreensTest() {
    gui_pages_forget_widgets();
    g_screen_set = ScreenSet{};
}

void ScreensTest::start_gui(bool pages) {
    gui_setup(ui);
    // ui->home_scr may name another object after create_all_screens, so the first home screen is
    // kept to have its callbacks taken off as well.
    lv_obj_t* first_home = ui->home_scr;
    create_all_screens(ui);
    if (pages) return;
    for (lv_obj_t* scr :
         {first_home, ui->home_scr, ui->output_scr, ui->record_config_scr, ui->chroma_key_scr,
          ui->pip_scr, ui->views_scr, ui->effect_scr, ui->setting_scr, ui->update_scr,
          ui->audio_scr, ui->audio_advanced_scr, ui->pip_adjust_scr, ui->ptz_scr,
          ui->ptz_setting_scr, ui->input_scr, ui->ndi_decoder_scr, ui->img_lib_scr, ui->tips_scr})
        event_callbacks_detach(scr);
}

void event_callbacks_detach(lv_obj_t* obj) {
    if (!obj) return;
    // Each removal takes off one matching entry, so a callback registered twice goes in two turns.
    for (const lvgl_testkit::EventCallback& c : lvgl_testkit::event_callbacks(obj))
        lv_obj_remove_event_cb(obj, c.cb);
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(obj); ++i)
        event_callbacks_detach(lv_obj_get_child(obj, static_cast<int32_t>(i)));
}

void ScreensTest::show(lv_obj_t* scr) {
    lv_disp_load_scr(scr);
    hx.run(10);
}

lv_area_t ScreensTest::area(lv_obj_t* obj) {
    // LVGL lays out lazily and a widget's place depends on its parents, so the whole screen is
    // updated before the coordinates are read.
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
    // The failure does not stop the test, so the caller goes on with nullptr.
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

uint32_t image_pixel(const lv_img_dsc_t* img, int x, int y) {
    // Rows follow each other without padding, 4 bytes a pixel: with a width of 10, (3, 2) starts
    // at byte 92. x and y must lie inside the picture.
    const uint8_t* p = img->data + ((size_t)y * img->header.w + (size_t)x) * 4;
    return (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

lv_point_t point_where_images_differ(const lv_img_dsc_t* a, const lv_img_dsc_t* b) {
    for (int y = 0; y < (int)LV_MIN(a->header.h, b->header.h); ++y)
        for (int x = 0; x < (int)LV_MIN(a->header.w, b->header.w); ++x) {
            uint32_t pa = image_pixel(a, x, y), pb = image_pixel(b, x, y);
            if ((pa >> 24) != 0xFF || (pb >> 24) != 0xFF) continue;
            int diff = 0;
            for (int s = 0; s < 24; s += 8)
                diff += std::abs((int)((pa >> s) & 0xFF) - (int)((pb >> s) & 0xFF));
            // The sum over three channels can reach 765. Pure red against black gives 255 and
            // counts; two greys 64 apart give 192 and do not.
            if (diff > 200) return {(lv_coord_t)x, (lv_coord_t)y};
        }
    return {-1, -1};
}
