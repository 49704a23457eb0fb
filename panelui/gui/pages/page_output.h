// The OUTPUT screen's page: USB recording, RTMP streaming, the NDI|HX output, the stream bit rate
// and destinations, the output format and the colour-bar test pattern. User actions become
// commands to the media engine; page_output_task polls the engine once a second, steps the
// recording status machine and the stream indicators and watches the USB disk.
//
// Recording status (record_status): -4 none since start, 1 start sent, 3 waiting for the engine,
// 2 recording, 0 stop sent, -1 finishing (files being closed), -2 ended.
//
// Thread: main thread only (toolkit callbacks, the GUI step, soft timers, key dispatch).
#pragma once

#include <cstdint>

#include "lvgl.h"

constexpr uint32_t kOutputTaskPeriodMs = 1000;
constexpr uint32_t kStreamPushDelayMs = 1000;
constexpr uint32_t kNdiSwitchDelayMs = 2000;
constexpr uint32_t kDiskFormatDelayMs = 100;
constexpr uint32_t kRecordStopGraceMs = 8000;
constexpr uint32_t kRecordFinishMs = 16000;
constexpr uint32_t kRecordLabelMs = 1000;
constexpr uint32_t kDiskInfoRefreshMs = 10000;
constexpr int kRecordConfirmChecks = 5;

void page_output_task();

// Recording.
void page_output_record_cmd(int start);
void page_output_record_toggle();
void page_output_record_duration_set(uint32_t seconds);
uint32_t page_output_record_duration_get();
uint32_t page_output_record_start_time_get();
int page_output_record_status_get();

// Streaming and NDI.
void page_output_stream_enable(int on);
void page_output_stream_toggle();
int page_output_stream_enabled_get();
int page_output_ndi_enabled_get();
void page_output_ndi_enable();
void page_output_ndi_disable();
void page_output_ndi_toggle();
void page_output_stream_push_timer();
void page_output_stream_urls_show();
void page_output_stream_status_update();
void page_output_url_row_toggle(int row);
// Stream sub-page rows: the Stream row or switch, or the NDI row or switch.
void page_output_stream_panel_click(lv_obj_t* target);

// Disk.
void page_output_disk_check();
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
// The format list scrolled: its header stays in place above the rows.
void page_output_format_list_scrolled();
void page_output_format_refresh();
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

// Tests: the page back to its start values; the sync check replaced (nullptr: pgrep).
void page_output_reset();
void page_output_sync_check_set(bool (*sync_running)());
