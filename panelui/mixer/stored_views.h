// Stored views: complete mixer states the mixer keeps in slots 0-15. Here: the current view
// number (UserSetting byte 396), one empty flag per slot, and the clear/restore toggle that parks
// the preset in slot 14 and recalls slot 15. Main thread only.
#pragma once

#include <cstdint>

#include "panelui/runtime/settings_records.h"

constexpr int kStoredViews = 16;
constexpr int kViewTempSlot = 14;
constexpr int kViewClearSlot = 15;

// 1 for slots above 15.
int view_is_empty(int v);
// Ignored for slots above 15.
void view_empty_flag_set(int v, int empty);
// Asks the mixer (104/27); 1 for slots above 15 without asking.
int view_empty_query(int v);
// One slot's flag from the mixer, printed (slots above 15: nothing).
void view_empty_flag_read(int v);
// Every slot's flag from the mixer, 5 ms apart.
void view_empty_flags_read_all();

int current_view_get();
void current_view_query();

void view_recall(int v);
void pst_view_save(int v);
void pst_view_save_current();
void view_recall_take(int v);
void pst_view_clear();
void pst_view_restore();
bool pst_view_is_cleared();

// Removes the view files of slots 0-15 (factory reset).
void view_files_clear();

// Camera preset v stored on, or recalled by, the cameras of the two PST layers' inputs (camera
// channel = input & 3), layer 0 first. view_recall and pst_view_save do this themselves.
void pst_camera_presets_save(int v);
void pst_camera_presets_recall(int v);

// The view files "view<v>.sav" (slots 0-15, beside the settings files) through one 240-byte
// buffer, and the questions nothing in the program asks yet:
ViewSave* view_file_buffer();
// Reads slot v's file into the buffer; 1 only when exactly 240 bytes arrive, else 0 (slots
// above 15 have no file).
int view_file_read(int v);
// Writes the buffer with its marker set as slot v's file; 0 for slots above 15 or a failed write.
int view_file_write(int v);
// view_file_read, or the working copy (the current view's state) when that finds no file.
void view_file_load(int v);
// The buffer as a default view: the layer slots of the program view, alpha positions 3, 2, 1, 0,
// alphas 0, byte 0 cleared and the marker set.
void view_default_build();
// Asks the mixer to store the preset as slot v (104/26) and changes nothing here.
void view_save_request(int v);
// True when slot v's file reads whole and both of its layers are off.
bool view_file_layers_off(int v);

// Tests: empty flags and the temporary-view flag back to 0.
void stored_views_state_reset();
