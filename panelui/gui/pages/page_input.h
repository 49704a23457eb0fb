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

// Operations that nothing calls yet (the logo sizes by index are picture_sizes.h's logo table;
// the logo queries to the mixer are logo_state_query).
// The logo moved by a signed delta on one axis (clamped by the setter), labels untouched.
enum class LogoAxis { X, Y };
void page_logo_shift(LogoAxis axis, int delta);
// Gives back the position it is handed, unchanged.
struct LogoPoint {
    int x;
    int y;
};
LogoPoint page_logo_position_pass(int x, int y);
// The focus ring on every row of the four panels and on the settings button.
void page_input_rows_focus_ring();
// The current item's panel shown again.
void page_input_panel_reshow();
void page_input_current_input_set(int input);
// Stores the layer kind and gives the first kind of its group of three (0 for 0-2, 3 for 3-5...).
int page_input_layer_kind_set(int kind);
// The BACKGROUND panel's switch by kind: the still's state for 2 (overlay), the background's
// otherwise.
void page_input_bg_enable_show(int kind);
// The settings button's second entry: in_subpage := 1; with `which` 0 the NDI decoder screen is
// opened.
void page_input_settings_open(int which);

// Tests: the navigation state back to its start.
void page_input_reset();
