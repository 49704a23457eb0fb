// The Time Setting panel of the SETTINGS screen and its time-zone list, over the clock operations
// of page_timer_clock.h. The clock holds local wall time, so choosing a zone shifts the clock by
// the difference of the zones' offsets; only Confirm stores the zone (UserPref's time-zone index,
// 0-24, offset index - 12 hours). Field edits set the clock from the settings' clock fields at the
// panel timer's next pass (1000 ms). Clock changes go through the command runner.
//
// Thread: main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "lvgl.h"

constexpr uint32_t kTimePanelPeriodMs = 1000;
constexpr int kZoneCount = 25;
constexpr int kZoneUtc = 12;
constexpr int kYearMin = 2000;
constexpr int kYearMax = 2100;

// Field numbers: 0 month, 1 day, 2 hour, 3 minute, -1 none.
void page_timer_setting_enter();
void page_timer_setting_leave();
void page_timer_setting_field_select(int field);
void page_timer_setting_field_up(int amount);
void page_timer_setting_field_down(int amount);
void page_timer_setting_year_step(int up);
void page_timer_setting_auto_toggle();
void page_timer_setting_auto_set(int on);
void page_timer_setting_zone_open();
void page_timer_setting_zone_step(int next);
void page_timer_setting_zone_confirm();
// Back from the zone list without Confirm: the working zone returns to the stored one.
void page_timer_setting_zone_discard();
void page_timer_setting_refresh();
void page_timer_setting_timer_check_chg_to_set(lv_timer_t* timer);
// The panel's input group: Time Zone Select, year minus, year plus, the four columns, back.
std::vector<lv_obj_t*> page_timer_setting_group();

// One field (0 month, 1 day, 2 hour, 3 minute) one up (up != 0) or down with its wrap, whatever
// field is selected: stored, shown, the clock set at the panel timer's next pass. Other fields:
// nothing.
void page_timer_setting_field_adjust(int field, int up);
// The next field, cyclically (none -> month -> day -> hour -> minute -> month).
void page_timer_setting_field_next();
// The working zone back to the stored one (logs "g_cur_zone_idx:%d").
void page_timer_setting_zone_reset();
void page_timer_setting_zone_label_show();
void page_timer_setting_timer_pause();
void page_timer_setting_auto_switch_show();
// A second settings flag of the panel that nothing else reads.
void page_timer_setting_flag_set(int on);
int page_timer_setting_flag_get();

// One row of the time-zone table: the label shown, the zone's name and its hours added to UTC.
struct TimeZoneRow {
    const char* label;  // "UTC-12" .. "UTC" .. "UTC+12"
    const char* name;   // "Etc/GMT+12" .. "Etc/UTC" .. "Etc/GMT-12" (the sign turned, as the
                        // zone database writes it)
    int offset_h;       // -12 .. +12
};
// The row of an index; outside 0-24 the UTC row.
const TimeZoneRow& time_zone_row(int index);
const char* time_zone_label(int index);
// Wraps of the fields: the next value up or down.
int time_field_wrap(int field, int value, int delta);

// Read-outs.
int page_timer_setting_zone_get();
int page_timer_setting_field_get();
bool page_timer_setting_changed();
// Tests, with a fresh toolkit: state back to its start (its timer forgotten).
void page_timer_setting_reset();
