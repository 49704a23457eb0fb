// The INPUT screen's page: which connector feeds IN 1 and IN 2 (two HDMI connectors each), whether
// IN 5 and IN 6 take an NDI source or the one USB camera, and the two picture layers of the
// programme: the background and the foreground (the logo) with its position. Opens the NDI
// decoder, image library and custom format screens. Main thread only.
#pragma once

#include "lvgl.h"

// Port types of IN 5 and IN 6.
constexpr int kPortNdi = 0;
constexpr int kPortUsbCamera = 1;
constexpr int kPortMedia = 2;

// Chooses input 0, 1, 4 or 5's connector or source (the rows and the cloud call it). A USB camera
// for one of IN 5 / IN 6 is refused while the other holds it. Other inputs change nothing.
void page_input_source_set(int input, int type);
int page_input_layer_kind_get();
int page_input_current_input_get();
void page_input_layer_switch_show(int kind);

// The foreground position panel is shown on the active INPUT screen (the rocker then moves the
// logo); the nudges move the logo by `amount` (direction 1 right / down, 0 left / up).
bool page_input_position_is_shown();
void page_logo_nudge_x(int direction, int amount);
void page_logo_nudge_y(int direction, int amount);

// Widget steps (the binder calls them).
void page_input_screen_loaded();
void page_input_screen_unloaded();
void page_input_menu_event(lv_event_t* e);
void page_input_menu_focus(lv_obj_t* item);
void page_input_panel_back();
void page_input_source_row(lv_obj_t* row);
void page_input_layer_toggle(lv_obj_t* target);
void page_input_graphic_open(lv_obj_t* row);
void page_input_settings_btn();

// Tests: the navigation state back to its start.
void page_input_reset();
