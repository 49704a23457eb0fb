// The OUTPUT screen's page: USB recording, RTMP streaming, the NDI|HX output, the stream bit rate
// and destinations, the output format and the colour-bar test pattern. User actions become
// commands to the media engine; the record session (engine/output_session.h) polls the engine and
// steps the recording, and page_output_task draws what its pass changed and steps the stream
// indicator.
//
// Thread: main thread only (toolkit callbacks, the GUI step, soft timers, key dispatch).
#pragma once

#include <cstdint>

#include "lvgl.h"
#include "panelui/engine/output_session.h"
#include "panelui/engine/stream_session.h"

constexpr uint32_t kDiskFormatDelayMs = 100;
constexpr uint32_t kRecordStopGraceMs = 8000;
constexpr uint32_t kDiskInfoRefreshMs = 10000;

// Every GUI step, after the sessions' step: draws the record and stream sessions' changes.
void page_output_task();

// The record touch (the record row, the panel's REC key): a start or stop with its tip.
void page_output_record_toggle();

// Streaming and NDI: the stream session's switches and rows (engine/stream_session.h).
// The stream touch (the panel's key): the push switch flipped.
void page_output_stream_toggle();
// The labels and rows from the URL table, drawn now.
void page_output_stream_urls_show();
// Draws what the stream session changed since the last draw.
void page_output_stream_draw();
void page_output_url_row_toggle(int row);
// Stream sub-page rows: the Stream row or switch, or the NDI row or switch.
void page_output_stream_panel_click(lv_obj_t* target);

// Disk.
// Minutes of recording left on disk slot 0 (the table refreshed first), and the rule alone: the
// free space at the summed bit rate of channel 0 and every enabled channel.
uint64_t page_output_remaining_minutes();
uint64_t record_minutes_left(uint64_t free_kib);
void page_output_disk_status_show();
void page_output_disk_info_open();
void page_output_disk_format_open();
void page_output_disk_format_start();
void page_output_disk_format_run();

// Format, bit rate, test pattern.
void page_output_format_select(lv_obj_t* row);
void page_output_format_refresh();
// While the format list is shown, its veil follows the REC indicator: on while it is not off.
void page_output_veil_follow();
void page_output_bitrate_open(lv_obj_t* row);
void page_output_bitrate_select(lv_obj_t* row);
void page_output_test_pattern_event(lv_obj_t* target);
void page_output_init_tpmode_sw();

// Navigation.
void page_output_screen_loaded();
void page_output_screen_unloaded();
void page_output_menu_event(lv_event_t* e);
void page_output_menu_focus(lv_obj_t* item);
void page_output_subpage_show(lv_obj_t* item);
void page_output_subpage_enter(lv_obj_t* item);
bool page_output_subpanel_is_shown();
void page_output_back_to_menu();
void page_output_mode_open(lv_obj_t* row);
void page_output_record_config_open(lv_obj_t* row);
void page_output_custom_edit_open(lv_obj_t* row);
bool page_output_record_subpage_shown();

// The NDI output switch as the page holds it (nothing calls it yet).
int page_output_ndi_enabled_get();

// Operations that nothing calls yet.
// A destination row's colour by its flag: 0xFF2FDA64 on, 0xFF868686 off.
uint32_t page_output_url_row_colour(int on);
// The four destination rows painted again as the stream session last set them (stream sub-page
// shown only).
void page_output_url_rows_refresh();
// The Disk Format pop-up's text by kind: the question, formatting, finished.
enum class DiskFormatText { Question = 0, Formatting = 1, Finished = 2 };
void page_output_disk_format_text(DiskFormatText kind);
// The NDI switch from the page's NDI state.
void page_output_ndi_switch_show();
// The checked, focused and focus-key states of the five main-menu buttons cleared.
void page_output_menu_states_clear();
// The focus group of a pop-up or of the Test Pattern sub-page: Mode and Disk Info hold their back
// button, Configuration its Rec Audio row and back, Test Pattern its Color Bar row and back.
enum class OutputGroup { Mode, DiskInfo, Configuration, TestPattern };
void page_output_group_set(OutputGroup which);
// The test-pattern flag, and its setter, which also sets the switch.
int page_output_test_pattern_get();
void page_output_test_pattern_set(int on);
// The current item's sub-page shown again (Format when none).
void page_output_subpage_reopen();
// At menu level only: `item`'s sub-page entered; with `restyle` the main-menu buttons first get
// the normal look and `item` the selected one.
void page_output_subpage_enter_from_menu(lv_obj_t* item, bool restyle);
// The record phase as a number (-4 none, -2 stopped, -1 finishing, 0 stop sent, 1 start sent,
// 2 recording, 3 awaiting the engine).
int page_output_record_status_get();
// The record state and record success queries to the engine.
void page_output_record_queries_send();

// Tests: the page and the stream session back to their start values (the record session's
// changes so far taken as drawn).
void page_output_reset();
