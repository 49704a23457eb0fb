// The VIEWS screen: ten view slots that a click recalls (Load mode) or stores the preset view
// into (Save mode, confirmed when the slot already holds a view). A stored view's button shows
// its own picture and the current view's button is shown pressed. The VIEW keys of the panel use
// the same page. Main thread.
#pragma once

constexpr int kViewButtons = 10;

void page_view_set_view_type(int type);
void page_view_mode_save();
void page_view_mode_load();
// Mode: 1 save, 0 load.
int page_view_mode_get();
void page_view_btn_select(int view);
void page_view_save_confirm_open(int view);
// Confirm passes 1, Cancel 0.
void page_view_confirm(int confirmed);
void page_view_save_view_event(int view);
void page_view_highlight(int view);
void page_view_type_refresh_if_shown(int view);
// A long press of VIEW key n: the confirmation on the VIEWS screen, opening it when needed.
void page_view_save_view_key(int view);
void page_view_pictures_refresh();
void page_view_focus_style_init();
void page_view_group_init();
void page_view_loaded();
bool page_view_confirm_is_shown();
// Asks the mixer for its current view without waiting.
void page_view_query();
// The default group: Confirm then Cancel alone, Confirm focused (the panel is not shown).
void page_view_confirm_group();
// Stores the preset view in slot n (0-9), gives its button the stored picture and highlights the
// current view while the VIEWS screen is shown. Other slots: nothing.
void page_view_save_and_show(int view);

// Tests: mode, pending save and request flag back to their start.
void page_view_reset();
