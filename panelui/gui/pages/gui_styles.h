// The pages' style presets and the visibility test. Each sets the widget's own (local) style
// properties on its main part. Main thread.
#pragma once

#include "lvgl.h"

void gui_style_normal(lv_obj_t* obj);       // white text on dark grey
void gui_style_selected(lv_obj_t* obj);     // green text on white, also when focused (no border)
void gui_state_clear(lv_obj_t* obj);        // checked, focused and focus-key states off
void gui_style_focus_ring(lv_obj_t* obj);   // focused: green ring of 5, radius 48, green text
void gui_style_focus_green(lv_obj_t* obj);  // focused: green border of 5
void gui_style_focus_blue(lv_obj_t* obj);   // focused: blue border of 5
bool obj_is_visible(const lv_obj_t* obj);

// Presets that nothing calls yet.
void gui_style_green_on_white(lv_obj_t* obj);  // default and focused: green text on white
void gui_style_green_on_grey(lv_obj_t* obj);   // default: green text on dark grey
void gui_style_checked_green(lv_obj_t* obj);   // checked: green text on white
// Adds the one shared focus style (green border of 5) for the focused and focus-key states.
void gui_style_focus_shared_add(lv_obj_t* obj);
// Makes a picture of `src` on the active screen and gives `obj` the same picture as its
// background; the picture object is returned (null without an active screen). The background
// takes the picture's source, never the object itself, which is no picture source.
lv_obj_t* gui_bg_picture_set(lv_obj_t* obj, const void* src);
