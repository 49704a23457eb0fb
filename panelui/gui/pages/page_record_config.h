// The record configuration screen's page: the seven record channels (PGM and IN 1 to IN 6) that
// the engine records side by side, each switched on or off with its format and bit rate. The
// encoder has a budget of 4 bandwidth units for all seven; every change runs the bandwidth check,
// which lowers formats, switches off channels that no longer fit and greys out the rows that cannot
// be switched on. The entries live in the settings record (encode[0..6]) and go to the engine at
// the next recording start.
//
// Thread: main thread only (toolkit callbacks, key dispatch, the output format change).
#pragma once

#include "lvgl.h"

constexpr int kRecordConfigChannels = 7;  // 0 PGM, 1-6 IN 1 to IN 6
constexpr int kRecordBandwidthUnits = 4;

// PGM's entry follows output format `id` (size and rate from the table, or the stored custom
// format for 124), PGM is switched on and the bandwidth check runs for channel 0.
void page_record_config_format_set(int id);
void page_record_config_check_bandwidth(int channel);
// True when the record configuration screen is active with its channel menu shown.
bool page_record_config_menu_is_shown();
// The channel list again (the menu's back button and the MENU key).
void page_record_config_back_to_menu();
// Fills the format menu of the input channel that is open.
void page_recode_config_input_format_menu_init();

// Every GUI step: while the screen is shown, its veil follows the REC indicator (on while it is not
// off), over the list or the menu.
void page_record_config_veil_follow();

// Widget events; under the veil they change nothing.
void page_record_config_screen_loaded();
void page_record_config_screen_unloaded();
void page_record_config_check_event(int channel);
void page_record_config_row_event(int channel);
void page_record_config_format_event(int row);
void page_record_config_bitrate_event(int index);

// Operations that nothing calls yet.
// The channel list is shown on the active record configuration screen.
bool page_record_config_list_is_shown();
// A channel's check box shows the picture of a kind (clickable unless disabled).
enum class CheckPicture { Unchecked, Checked, Disabled };
void page_record_config_check_picture_set(int channel, CheckPicture kind);
// A channel's format label and bit-rate label from its entry.
void page_record_config_format_label_set(int channel);
void page_record_config_bitrate_label_set(int channel);
// Every row redrawn: states, check boxes and both labels.
void page_record_config_rows_redraw();
// The format menu and bit-rate marks of channel `page` (0 PGM, 1-6), which becomes the open one.
void page_record_config_menu_fill(int page);
// The menu panel shown and the channel list hidden.
void page_record_config_menu_show();
// PGM's format by menu row (0-5: 124, 76, 75, 74, 10, 12), applied as the output format.
void page_record_config_pgm_format_choose(int row);
// A format row chosen in the menu of channel `page`.
void page_record_config_format_choose(int page, int row);
// A channel's enable flag inverted (PGM stays on); no check runs.
void page_record_config_enable_toggle(int channel);
// The entries taken from the settings record again and channel 0 checked.
void page_record_config_channels_reinit();

// Whether channel 1-6 may be switched on (index 0 is always 1).
int page_record_config_allowed_get(int channel);
// Tests: the page state back to its start.
void page_record_config_reset();
