// The chroma KEY screen: keying on and off, the key colour picked by touching the PREVIEW quarter
// or with the rocker keys, and the colour range and colour spill (the lower slider) on a 0 to 100
// scale (the mixer's 0 to 32768). The page attaches its widget events itself at the first load.
// Main thread.
#pragma once

#include "lvgl.h"

bool page_chroma_key_is_active();
// Rocker keys: direction 1 adds, 0 subtracts; the picker stays within the margins.
void page_chroma_key_picker_move_x(int direction, int step);
void page_chroma_key_picker_move_y(int direction, int step);
// Keying on: switch checked, picker off; keying off: switch unchecked.
void page_chroma_key_update_enable_ui();

// The screen's steps, reached through its binder.
void page_chroma_key_loaded();
void page_chroma_key_picker_off();
void page_chroma_key_picker_on();
// The keying Enable row (toggles) and switch (sets the checked state).
void page_chroma_key_toggle();
void page_chroma_key_set(int on);

// Pieces of the page that nothing calls on their own yet.
constexpr int kSmoothMin = -280;
constexpr int kSmoothMax = 200;
void page_chroma_key_picking_set(bool on);
// margin_x and margin_y from the output size (40 screen pixels of the preview).
void page_chroma_key_margins_compute();
// A point of the preview quarter (screen pixels) in output pixels.
void page_chroma_key_screen_to_output(int x, int y, int* out_x, int* out_y);
// The marker placed from the stored picker (logs its position), or at a screen point of the
// preview (its centre there, limited to the area as a touch is).
void page_chroma_key_marker_place();
void page_chroma_key_marker_place_at(int x, int y);
// The picker switch checked again from the picking state.
void page_chroma_key_picker_switch_refresh();
void page_chroma_key_swatch_refresh();
// Direct setters on the 0-100 scale (smoothing -280 to 200), each held to its scale: to the
// mixer, stored and (range, spill) shown on the slider and its label.
void page_chroma_key_range_set(int v);
void page_chroma_key_spill_set(int v);
void page_chroma_key_smooth_set(int s);
int page_chroma_key_smooth();
// The smoothing on a slider (range -280 to 200) and its label; the screen has no smoothing
// widgets of its own, so the caller names them.
void page_chroma_key_smooth_refresh(lv_obj_t* slider, lv_obj_t* label);
// The smoothing step buttons: plus or minus `step`, held at -280 and 200
// ("slider set edge smooth =%d").
void page_chroma_key_smooth_step(int plus, int step);
// Step of the held step buttons by mode: 0 -> 1, 1 -> 10, 2 -> 20 (others 1).
int page_chroma_key_step_size(int mode);
// A touch at a screen point: the picker moved there (Algorithms of the picker area).
void page_chroma_key_picker_from_point(int x, int y);
// The page's widget events attached unless they are already.
void page_chroma_key_events_bind_once();

// Read-outs for tests and the snapshot tool.
int page_chroma_key_range();
int page_chroma_key_spill();
int page_chroma_key_margin_x();
int page_chroma_key_margin_y();
bool page_chroma_key_picking();
// Tests: the page's state back to its start (the events count as attached again at next load).
void page_chroma_key_reset();
