// The home screen's page: the main menu (nine image buttons on two panels, one ring for the
// encoder; closed in the PVW/PGM view) and the preview/program status (input names and formats,
// window selection and borders, the REC and ON AIR indicators).
//
// Operations that address home-screen widgets do nothing while another screen is shown (the
// next load of the home screen repaints them). Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "lvgl.h"

// Main menu.
void page_main_menu_group_init();
bool page_main_menu_page1_is_shown();
bool page_main_menu_page2_is_shown();
bool page_main_menu_is_closed();
void page_main_menu_go_pvw();
// nullptr: close the menu.
void page_main_menu_load_page(lv_obj_t* item);
// MENU on the home screen: 0 close, 1 panel 1 (INPUT), 2 panel 2 (PIP).
void page_main_menu_key_menu(int type);
// Encoder on the home screen: 1 towards previous, 0 towards next.
void page_main_menu_encoder(int direction);
void page_main_menu_btn_event(lv_event_t* e);
void page_main_menu_swipe();
void page_main_menu_loaded();
void page_main_menu_unloaded();
lv_obj_t* page_main_menu_highlighted();

// Preview/program status.
void page_pvw_rec_indicator_on();
void page_pvw_rec_indicator_off();
void page_pvw_onair_indicator_on();
void page_pvw_onair_indicator_off();
void page_pvw_rec_time_set(uint32_t hours, uint32_t minutes, uint32_t seconds);
void page_pvw_stream_time_set(uint32_t hours, uint32_t minutes, uint32_t seconds);
// Every GUI step: the REC and ON AIR labels and times redrawn after the indicators changed.
void page_pvw_indicators_show();
void page_pvw_input_format_set(int input, const char* text);
void page_pvw_input_format_refresh(int input);
void page_pvw_input_formats_refresh();
void page_pvw_window_sel_set(int index, int on);
int page_pvw_window_sel_get();
bool page_pvw_window_selected();
bool page_pvw_no_window_selected();
void page_pvw_window_event(lv_event_t* e);
void page_pvw_window_click(lv_obj_t* window);
void page_pvw_input_window_border_check(int force);
void page_pvw_input_window_border_refresh(int input);
int page_pvw_input_window_border_colour(int input);

// Operations that nothing calls yet.
// A click (LV_EVENT_CLICKED) sent to the focused object of the default group.
void page_main_menu_focused_click();
// The highlight step of page_main_menu_btn_event with the item given directly.
void page_main_menu_item_highlight(lv_obj_t* item);
// A swipe from the top: a closed menu opens on panel 1, an open one closes.
void page_main_menu_gesture_top_event();
// Bit `index` of the window selection mask (false above 3).
bool page_pvw_window_sel_test(int index);
// The two one-second tickers: each call while `active` counts one second of the recording's or
// the stream's own time (hours wrap at 24) and colours its indicator red, white otherwise; the
// time is shown as "%03u:%02u:%02u".
enum class PvwTicker { Record, Stream };
void page_pvw_time_tick(PvwTicker which, bool active);
// The time a ticker has counted, as {hours, minutes, seconds}.
struct PvwTime {
    uint32_t hours = 0;
    uint32_t minutes = 0;
    uint32_t seconds = 0;
};
PvwTime page_pvw_ticker_time(PvwTicker which);

// The format text last given to input 0-5 by a refresh, whatever screen was shown ("" before
// any and outside 0-5).
std::string page_pvw_input_format_label(int input);
void page_pvw_input_format_labels_clear();

// Tests: highlight, mask, border colours and format texts back to their start.
void page_home_reset();
