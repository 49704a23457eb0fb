// Stored views: complete mixer states the mixer keeps in slots 0-15. Here: the current view
// number (UserSetting byte 396), one empty flag per slot, and the clear/restore toggle that parks
// the preset in slot 14 and recalls slot 15. Main thread only.
#pragma once

#include <cstdint>

constexpr int kStoredViews = 16;
constexpr int kViewTempSlot = 14;
constexpr int kViewClearSlot = 15;

// 1 for slots above 15.
int view_is_empty(int v);
// Ignored for slots above 15.
void view_empty_flag_set(int v, int empty);
// Asks the mixer (104/27); 1 for slots above 15 without asking.
int view_empty_query(int v);
// Start-up: every slot's flag from the mixer, 5 ms apart.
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

// Tests: empty flags and the temporary-view flag back to 0.
void stored_views_state_reset();
