// A fresh toolkit (1920 x 1080 display, pointer, encoder) and a zeroed ScreenSet per test, with
// small read-outs of where widgets stand and what a touch reaches.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "panelui/gui/pages/binders.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/gui/screens/screen_table.h"
#include "platform/lvgl/testkit/lvgl_testkit.h"

class ScreensTest : public ::testing::Test {
  protected:
    ScreensTest();
    // The pages forget this test's widgets, so no suite after it meets one.
    ~ScreensTest() override;

    // What the GUI start does: gui_setup, then create_all_screens. Unless `pages` is set, the
    // callbacks of the screens whose binders are written (home, OUTPUT, record configuration,
    // chroma key, PIP, PIP adjust, views, EFFECT, SETTINGS, update, tips, audio mixer, microphone,
    // PTZ and PTZ settings) are
    // taken off again, so that a screen stays as its builder made it when it is shown.
    void start_gui(bool pages = false);
    // Shows `scr` at once (no animation, no deletion).
    void show(lv_obj_t* scr);

    // Screen coordinates of an object (layout brought up to date first).
    static lv_area_t area(lv_obj_t* obj);
    // The object a touch at (x, y) of the active screen reaches (the top-most clickable one).
    static lv_obj_t* touched(lv_coord_t x, lv_coord_t y);
    // The field named `name` of ScreenSet ("output_rate_low_btn").
    lv_obj_t* field(const std::string& name);

    // Declared before the toolkit so that it outlives every object it watches.
    lvgl_testkit::EventLog log;
    lvgl_testkit::Harness hx{1920, 1080};
    ScreenSet* ui = &g_screen_set;
};

// Takes every event callback off `obj` and the objects below it.
void event_callbacks_detach(lv_obj_t* obj);

// The toolkit's objects below `obj`, itself included.
uint32_t objects_below(const lv_obj_t* obj);

// A picture's pixel as 0xAARRGGBB (the descriptors hold blue, green, red, alpha per pixel).
uint32_t image_pixel(const lv_img_dsc_t* img, int x, int y);
// A point of the picture where `a` and `b` are both opaque and far apart in colour (their first
// such point in row order); {-1, -1} when there is none.
lv_point_t point_where_images_differ(const lv_img_dsc_t* a, const lv_img_dsc_t* b);
