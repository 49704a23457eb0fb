// The PIP screen (picture-in-picture on the preset view, layout presets) and the PIP adjust
// screen (crop or scale rectangle of the layer being edited). The panel's UP/DOWN and rocker keys
// reach the same size and move operations. Main thread.
#pragma once

#include "lvgl.h"

// Key operations: crop_allowed 1 on the PIP adjust screen, 0 from the home screen; a step below
// 4 counts as 4. They work on the crop rectangle when crop_allowed and the CROP mode are both
// set, else on the scale rectangle; the size keys keep the aspect ratio.
void page_pip_adjust_size_down(int crop_allowed, int step);
void page_pip_adjust_size_up(int crop_allowed, int step);
// Height over width of the rectangle the size keys change; a rectangle without a width or a height
// (as a view may bring it) takes the shape given instead, and 1 when that has none either: the
// keys never divide by a zero size.
float page_pip_adjust_ratio(int height, int width, int shape_height, int shape_width);
void page_pip_adjust_move_up(int crop_allowed, int step);
void page_pip_adjust_move_down(int crop_allowed, int step);
void page_pip_adjust_move_left(int crop_allowed, int step);
void page_pip_adjust_move_right(int crop_allowed, int step);

// Redraws the layer button while PIP adjust is shown (the edited layer changed elsewhere).
void page_pip_adjust_refresh_if_shown();
// Redraws the presets and the switch while PIP is shown (the panel's PIP keys).
void page_pip_refresh_if_shown();
void page_pip_adjust_set_layer_event();
void page_pip_adjust_update_sel_layer_ui();

// The screens' steps, reached through their binders.
void page_pip_loaded();
void page_pip_unloaded();
void page_pip_toggle();
// Preset buttons: 1-6 the layouts, 0 the full-screen button.
void page_pip_preset(int preset);
void page_pip_adjust_loaded();
void page_pip_adjust_unloaded();
// 0 SCALE, 1 CROP.
void page_pip_adjust_mode_set(int crop);
int page_pip_adjust_mode_get();
// The arrows, by event code: which 0 up, 1 left, 2 down, 3 right.
void page_pip_adjust_size_arrow(lv_event_t* e, int which);
void page_pip_adjust_position_arrow(lv_event_t* e, int which);
// The three reset buttons: rectangle, centre (9:16), scale and crop.
void page_pip_adjust_reset_rect();
void page_pip_adjust_reset_center();
void page_pip_adjust_reset_scale_crop();

// The PIP screen's four mixer queries alone: block 9, the output format and the input formats of
// groups 0 and 1 (asked without waiting).
void page_pip_queries_send();
// Source size of the edited layer (1920 x 1080 when its input reports none).
int page_pip_adjust_source_width();
int page_pip_adjust_source_height();
// One decrease of the edited rectangle (crop in CROP mode, else scale) by `step`, its label
// redrawn, nothing sent: sizes stay at least 1, positions at least 0.
enum class PipQuantity { Width, Height, X, Y };
void page_pip_adjust_decrease(PipQuantity quantity, int step);
// The layer button and the mode display again, without restyling or a new group.
void page_pip_adjust_refresh();
// The UP and DOWN keys' page handlers: nothing to do here; the argument comes back.
int page_pip_adjust_key_up(int value);
int page_pip_adjust_key_down(int value);

// Tests: the mode and the arrow counters back to their start.
void page_pip_reset();
