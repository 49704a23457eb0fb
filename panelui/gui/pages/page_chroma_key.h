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

// Read-outs for tests and the snapshot tool.
int page_chroma_key_range();
int page_chroma_key_spill();
int page_chroma_key_margin_x();
int page_chroma_key_margin_y();
bool page_chroma_key_picking();
// Tests: the page's state back to its start (the events count as attached again at next load).
void page_chroma_key_reset();
