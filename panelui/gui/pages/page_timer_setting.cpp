/*
 * Runs the date and time panel: its month, day, hour and minute columns, the year, the Auto switch
 * and the zone choice. Edits change the stored clock fields and their labels at once and raise a
 * changed flag; a periodic timer later writes the fields to the system clock while the panel is
 * shown. Zone changes take a separate path, previewed in the module's state and written to the
 * preferences and the clock only on confirmation. Entering the panel starts or resumes the timer,
 * and leaving pauses it.
 */
#include "panelui/gui/pages/page_timer_setting.h"

#include <sys/time.h>

#include <cstdio>

#include "panelui/gui/pages/page_setting.h"
#include "panelui/gui/pages/page_timer_clock.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_store.h"
#include "platform/command_runner.h"

namespace {

constexpr uint32_t kColumnGrey = 0x5A6173;
constexpr uint32_t kColumnGreen = 0x2FDA64;

// Panel state kept between visits. The zone here is the one being browsed and may differ from the
// stored preference until it is confirmed.
struct TimeState {
    int zone = kZoneUtc;
    bool zone_loaded = false;
    // Index into kColumns, 0 to 3, or -1 when no column is selected.
    int field = -1;
    // The column last painted green, remembered so that it can be turned grey when the selection
    // moves.
    int highlighted = -1;
    bool changed = false;
    bool flag = false;
    // Null until the panel is first entered, then reused by pausing and resuming.
    lv_timer_t* timer = nullptr;
};
TimeState g_timer;

ScreenSet* timer_ui() {
    return &g_screen_set;
}

// Holds pointers to members, not widgets, so each use reads the current widget from the screen set
// and the table stays valid if the widgets are created again.
struct Column {
    lv_obj_t* ScreenSet::*column;
    lv_obj_t* ScreenSet::*value;
    lv_obj_t* ScreenSet::*prev;
    lv_obj_t* ScreenSet::*next;
};
// The row order is the field numbering: 0 month, 1 day, 2 hour, 3 minute. field_value, field_store
// and time_field_wrap rely on the same numbers, so change them together.
const Column kColumns[4] = {
    {&ScreenSet::setting_month_col_btn, &ScreenSet::setting_month_btn_label,
     &ScreenSet::setting_month_prev_label, &ScreenSet::setting_month_next_label},
    {&ScreenSet::setting_day_col_btn, &ScreenSet::setting_day_btn_label,
     &ScreenSet::setting_day_prev_label, &ScreenSet::setting_day_next_label},
    {&ScreenSet::setting_hour_col_btn, &ScreenSet::setting_hour_btn_label,
     &ScreenSet::setting_hour_prev_label, &ScreenSet::setting_hour_next_label},
    {&ScreenSet::setting_minute_col_btn, &ScreenSet::setting_minute_btn_label,
     &ScreenSet::setting_minute_prev_label, &ScreenSet::setting_minute_next_label},
};

// An out-of-range preference counts as UTC, so the result can index the zone table.
int stored_zone() {
    const int z = user_pref_get()->time_zone;
    return z >= 0 && z < kZoneCount ? z : kZoneUtc;
}

// Any index other than 0 to 2 reads the minute, so callers check the range first; field_store
// behaves the same way.
int field_value(int field) {
    const UserSetting* s = settings_get();
    switch (field) {
        case 0:
            return s->clock_month;
        case 1:
            return s->clock_day;
        case 2:
            return s->clock_hour;
        default:
            return s->clock_minute;
    }
}

void field_store(int field, int value) {
    UserSetting* s = settings_get();
    const auto v = static_cast<uint8_t>(value);
    switch (field) {
        case 0:
            s->clock_month = v;
            break;
        case 1:
            s->clock_day = v;
            break;
        case 2:
            s->clock_hour = v;
            break;
        default:
            s->clock_minute = v;
            break;
    }
}

void number(lv_obj_t* label, int value) {
    if (!label) return;
    char t[16];
    std::snprintf(t, sizeof t, "%d", value);
    // The label copies the text, so the local buffer may go out of scope.
    lv_label_set_text(label, t);
}

void column_show(int field) {
    const Column& c = kColumns[field];
    const int v = field_value(field);
    number(timer_ui()->*c.value, v);
    number(timer_ui()->*c.prev, time_field_wrap(field, v, -1));
    number(timer_ui()->*c.next, time_field_wrap(field, v, +1));
}

void column_colour(int field, uint32_t rgb) {
    // -1 is a normal input here: it means no column is selected or highlighted yet.
    if (field < 0 || field > 3) return;
    lv_obj_t* col = timer_ui()->*kColumns[field].column;
    if (col) lv_obj_set_style_bg_color(col, lv_color_hex(rgb), LV_PART_MAIN | LV_STATE_DEFAULT);
}

void highlight_update() {
    // Grey goes first. If the selection has not moved, both calls hit the same column and it must
    // end up green.
    column_colour(g_timer.highlighted, kColumnGrey);
    column_colour(g_timer.field, kColumnGreen);
    g_timer.highlighted = g_timer.field;
}

void auto_switch_show() {
    lv_obj_t* sw = timer_ui()->setting_time_auto_sw;
    if (!sw) return;
    if (settings_get()->time_sync_on)
        lv_obj_add_state(sw, LV_STATE_CHECKED);
    else
        lv_obj_clear_state(sw, LV_STATE_CHECKED);
}

void zone_label_show() {
    if (timer_ui()->setting_time_zone_label)
        lv_label_set_text(timer_ui()->setting_time_zone_label, time_zone_label(g_timer.zone));
}

// Marks an edit twice over: the changed flag makes the panel timer write the clock, and clearing
// the synced flag lets the time service run again.
void edited() {
    g_timer.changed = true;
    time_synced_clear();
}

}  // namespace

const TimeZoneRow& time_zone_row(int index) {
    // A row's index is its offset plus 12, so row 20 is UTC+8. The Etc names carry the opposite
    // sign by convention: Etc/GMT-8 is eight hours ahead of UTC. The table is static because
    // callers receive a reference into it.
    static const TimeZoneRow kRows[kZoneCount] = {
        {"UTC-12", "Etc/GMT+12", -12}, {"UTC-11", "Etc/GMT+11", -11}, {"UTC-10", "Etc/GMT+10", -10},
        {"UTC-9", "Etc/GMT+9", -9},    {"UTC-8", "Etc/GMT+8", -8},    {"UTC-7", "Etc/GMT+7", -7},
        {"UTC-6", "Etc/GMT+6", -6},    {"UTC-5", "Etc/GMT+5", -5},    {"UTC-4", "Etc/GMT+4", -4},
        {"UTC-3", "Etc/GMT+3", -3},    {"UTC-2", "Etc/GMT+2", -2},    {"UTC-1", "Etc/GMT+1", -1},
        {"UTC", "Etc/UTC", 0},         {"UTC+1", "Etc/GMT-1", 1},     {"UTC+2", "Etc/GMT-2", 2},
        {"UTC+3", "Etc/GMT-3", 3},     {"UTC+4", "Etc/GMT-4", 4},     {"UTC+5", "Etc/GMT-5", 5},
        {"UTC+6", "Etc/GMT-6", 6},     {"UTC+7", "Etc/GMT-7", 7},     {"UTC+8", "Etc/GMT-8", 8},
        {"UTC+9", "Etc/GMT-9", 9},     {"UTC+10", "Etc/GMT-10", 10},  {"UTC+11", "Etc/GMT-11", 11},
        {"UTC+12", "Etc/GMT-12", 12}};
    return index >= 0 && index < kZoneCount ? kRows[index] : kRows[kZoneUtc];
}

const char* time_zone_label(int index) {
    return time_zone_row(index).label;
}

// Wraps within the field without carrying into its neighbour. The day range is 1 to 31 whatever
// the month.
int time_field_wrap(int field, int value, int delta) {
    int low = 0, high = 59;
    if (field == 0) low = 1, high = 12;
    if (field == 1) low = 1, high = 31;
    if (field == 2) high = 23;
    const int span = high - low + 1;
    int v = value + delta;
    // The second "+ span" handles the negative remainder of C++. Month 1 stepped down gives 0,
    // then (0 - 1) % 12 = -1, plus 12 is 11, and adding low gives 12.
    if (v < low || v > high) v = ((v - low) % span + span) % span + low;
    return v;
}

std::vector<lv_obj_t*> page_timer_setting_group() {
    ScreenSet* u = timer_ui();
    return {u->setting_time_zone_btn,  u->setting_year_down_imgbtn, u->setting_year_up_imgbtn,
            u->setting_month_col_btn,  u->setting_day_col_btn,      u->setting_hour_col_btn,
            u->setting_minute_col_btn, u->setting_time_back_btn};
}

// Reloads the stored fields from the system clock even while the panel is hidden; only the labels
// depend on it being shown.
void page_timer_setting_refresh() {
    time_fields_from_clock();
    if (!page_setting_time_panel_is_shown()) return;
    number(timer_ui()->setting_year_label, settings_get()->clock_year);
    for (int f = 0; f < 4; ++f)
        column_show(f);
    auto_switch_show();
}

void page_timer_setting_enter() {
    // The preference is read on the first entry only; later entries keep the browsed zone unless
    // page_timer_setting_zone_reset reloads it.
    if (!g_timer.zone_loaded) {
        g_timer.zone = stored_zone();
        g_timer.zone_loaded = true;
    }
    highlight_update();
    page_timer_setting_refresh();
    if (!g_timer.timer)
        g_timer.timer =
            lv_timer_create(page_timer_setting_timer_check_chg_to_set, kTimePanelPeriodMs, nullptr);
    else
        lv_timer_resume(g_timer.timer);
    // Makes the timer due at once, so its first check does not wait a full period. It needs the
    // timer created or resumed above.
    lv_timer_ready(g_timer.timer);
}

void page_timer_setting_leave() {
    // The green column is not repainted here. Its index stays in highlighted, so the next entry
    // turns it grey.
    g_timer.field = -1;
    page_timer_setting_timer_pause();
}

void page_timer_setting_field_select(int field) {
    if (field < 0 || field > 3) return;
    g_timer.field = field;
    highlight_update();
}

void page_timer_setting_field_adjust(int field, int up) {
    if (field < 0 || field > 3) return;
    field_store(field, time_field_wrap(field, field_value(field), up ? +1 : -1));
    column_show(field);
    edited();
}

// The argument is ignored and the selected column is used; with none selected, the adjust call
// returns without a change.
void page_timer_setting_field_up(int) {
    page_timer_setting_field_adjust(g_timer.field, 1);
}

void page_timer_setting_field_down(int) {
    page_timer_setting_field_adjust(g_timer.field, 0);
}

void page_timer_setting_field_next() {
    // Cycles 0, 1, 2, 3 and back to 0; with nothing selected it starts at the month.
    g_timer.field = g_timer.field < 0 || g_timer.field >= 3 ? 0 : g_timer.field + 1;
    highlight_update();
}

void page_timer_setting_zone_reset() {
    g_timer.zone = stored_zone();
    std::printf("g_cur_zone_idx:%d\r\n", g_timer.zone);
}

void page_timer_setting_zone_label_show() {
    zone_label_show();
}

void page_timer_setting_timer_pause() {
    if (g_timer.timer) lv_timer_pause(g_timer.timer);
}

void page_timer_setting_auto_switch_show() {
    auto_switch_show();
}

void page_timer_setting_flag_set(int on) {
    g_timer.flag = on != 0;
}

int page_timer_setting_flag_get() {
    return g_timer.flag ? 1 : 0;
}

void page_timer_setting_year_step(int up) {
    UserSetting* s = settings_get();
    int year = s->clock_year + (up ? 1 : -1);
    // The year stops at its limits, unlike the columns, which wrap round.
    if (year < kYearMin) year = kYearMin;
    if (year > kYearMax) year = kYearMax;
    s->clock_year = static_cast<uint16_t>(year);
    number(timer_ui()->setting_year_label, year);
    edited();
}

// Clears the synced flag so that a sync can run again, but leaves the changed flag alone, because
// no clock field was edited.
void page_timer_setting_auto_toggle() {
    UserSetting* s = settings_get();
    s->time_sync_on = s->time_sync_on ? 0 : 1;
    time_synced_clear();
    auto_switch_show();
}

void page_timer_setting_auto_set(int on) {
    settings_get()->time_sync_on = on ? 1 : 0;
    time_synced_clear();
}

void page_timer_setting_zone_open() {
    page_setting_open_zone_list();
    if (g_timer.zone < 0 || g_timer.zone >= kZoneCount) g_timer.zone = kZoneUtc;
    zone_label_show();
}

void page_timer_setting_zone_step(int next) {
    // Stepping back adds kZoneCount - 1 to avoid a negative remainder: with 25 rows, index 0 goes
    // to 24 and 12 goes to 11.
    g_timer.zone = (g_timer.zone + (next ? 1 : kZoneCount - 1)) % kZoneCount;
    zone_label_show();
}

void page_timer_setting_zone_confirm() {
    // The clock holds local time, so a new zone moves it by the difference of the offsets: from
    // UTC+8 to UTC+9 adds 3600 seconds. This must be worked out before the preference is
    // overwritten, or the difference would be 0.
    const int shift_h =
        time_zone_row(g_timer.zone).offset_h - time_zone_row(stored_zone()).offset_h;
    if (shift_h != 0) {
        timeval now{};
        gettimeofday(&now, nullptr);
        host::set_wall_clock(static_cast<long long>(now.tv_sec) + shift_h * 3600LL, now.tv_usec);
    }
    user_pref_get()->time_zone = g_timer.zone;
    user_pref_save();
    page_setting_back_to_menu();
}

void page_timer_setting_zone_discard() {
    page_timer_setting_zone_reset();
}

// Several edits within one period lead to a single clock write. Without an edit the clock is left
// alone, so the stored fields do not keep pulling it back to an old time.
void page_timer_setting_timer_check_chg_to_set(lv_timer_t*) {
    if (!page_setting_time_panel_is_shown()) return;
    std::printf("---%s----\r\n", __func__);
    if (!g_timer.changed) return;
    page_timer_setting_apply_time();
    g_timer.changed = false;
}

int page_timer_setting_zone_get() {
    return g_timer.zone;
}
int page_timer_setting_field_get() {
    return g_timer.field;
}
bool page_timer_setting_changed() {
    return g_timer.changed;
}

void page_timer_setting_reset() {
    g_timer = TimeState{};  // the toolkit that held the timer is gone
}
