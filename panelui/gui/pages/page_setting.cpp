/*
 * Drives the settings screen, where focusing a menu item previews its panel and clicking it moves
 * the input group into that panel. The current item and whether it has been entered live in one
 * static record, which the way back uses to refocus the menu where it was left. Showing a panel
 * also stops the update, IP and time activity that belongs to other panels. One toolkit timer
 * serves both the cloud binding countdown and the factory reset progress, and each tick picks its
 * work by which panel is visible.
 */
#include "panelui/gui/pages/page_setting.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "panelui/engine/board_status.h"
#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_ip_setting.h"
#include "panelui/gui/pages/page_setting_hooks.h"
#include "panelui/gui/pages/page_timer_setting.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/gui/pages/widget_state.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/mixer/firmware_versions.h"
#include "panelui/network/net_state.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/user_setting.h"

namespace {

using widget_state::checked;
using widget_state::show;
using widget_state::text;

constexpr uint32_t kTempGreen = 0xFF00FF39;
constexpr uint32_t kTempOrange = 0xFFE4971B;
constexpr uint32_t kTempRed = 0xFFFF6500;
constexpr uint32_t kResultGreen = 0xFF2FDA64;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kDoneGreen = 0xFF00FF00;
constexpr int kAppMajor = 2;
constexpr int kAppMinor = 39;

// This record outlives the screen: unloading clears the item, the counters and the entered flag
// but keeps the timer pointer, so the paused timer can be resumed on the next visit.
struct PageState {
    SettingItem current = SettingItem::None;
    // The widget that page_setting_back_to_menu focuses after it has shown the item's panel again.
    lv_obj_t* return_focus = nullptr;
    // True while the input group holds a panel's widgets, false while it holds the menu.
    bool entered = false;
    lv_timer_t* timer = nullptr;
    int countdown = kCloudCountdownStart;
    int progress = 0;
    bool filling = false;  // menu group being rebuilt: its focus events are not choices
    // 0xFF, 0xFF until the mixer has answered, as the firmware versions keep them.
    uint8_t video_version[2] = {0xFF, 0xFF};
    uint8_t mcu_version[2] = {0xFF, 0xFF};
};
PageState g;

ScreenSet* ui() {
    return &g_screen_set;
}

// The colour constants carry FF in their top byte; it is masked off because lv_color_hex takes
// 0xRRGGBB.
void text_colour(lv_obj_t* obj, uint32_t argb) {
    if (obj)
        lv_obj_set_style_text_color(obj, lv_color_hex(argb & 0xFFFFFF),
                                    LV_PART_MAIN | LV_STATE_DEFAULT);
}

// The input group: exactly these objects, the first focused.
void group_set(const std::vector<lv_obj_t*>& objs) {
    // The toolkit focuses the first object added to an empty group by itself, so filling the group
    // already sends a focus event before the explicit focus below. menu_group_fill has to shield
    // the menu from it.
    lv_group_t* grp = lv_group_get_default();
    if (!grp) return;
    lv_group_remove_all_objs(grp);
    for (lv_obj_t* o : objs)
        if (o) lv_group_add_obj(grp, o);
    if (!objs.empty() && objs[0]) lv_group_focus_obj(objs[0]);
}

struct ItemRow {
    lv_obj_t* ScreenSet::*button;
    lv_obj_t* ScreenSet::*panel;
};
// In SettingItem order.
const ItemRow kItems[] = {
    {&ScreenSet::setting_language_item_btn, &ScreenSet::setting_language_cont},
    {&ScreenSet::setting_version_item_btn, &ScreenSet::setting_version_cont},
    {&ScreenSet::setting_cloud_item_btn, &ScreenSet::setting_cloud_cont},
    {&ScreenSet::setting_ip_item_btn, &ScreenSet::setting_ip_cont},
    {&ScreenSet::setting_time_item_btn, &ScreenSet::setting_time_cont},
    {&ScreenSet::setting_fan_item_btn, &ScreenSet::setting_fan_cont},
    {&ScreenSet::setting_tbar_item_btn, &ScreenSet::setting_tbar_cont},
    {&ScreenSet::setting_button_test_item_btn, &ScreenSet::setting_button_test_cont},
    {&ScreenSet::setting_update_item_btn, &ScreenSet::setting_update_cont},
    {&ScreenSet::setting_reset_item_btn, &ScreenSet::setting_reset_cont},
};
// None must stay the last enumerator: its value is the number of rows in kItems, and the other
// values index the table directly. A new item needs its row at the same position.
constexpr int kItemCount = static_cast<int>(SettingItem::None);

lv_obj_t* item_button(SettingItem item) {
    return item == SettingItem::None ? nullptr : ui()->*kItems[static_cast<int>(item)].button;
}

// The null test keeps a missing target from matching a row whose button pointer is null as well.
// The back button is in the menu group but not in the table, so it gives None.
SettingItem item_of(lv_obj_t* button) {
    for (int i = 0; i < kItemCount; ++i)
        if (button && ui()->*kItems[i].button == button) return static_cast<SettingItem>(i);
    return SettingItem::None;
}

std::vector<lv_obj_t*> menu_group() {
    std::vector<lv_obj_t*> objs;
    for (const ItemRow& r : kItems)
        objs.push_back(ui()->*r.button);
    objs.push_back(ui()->setting_back_btn);
    return objs;
}

void menu_styles_reset() {
    for (lv_obj_t* b : menu_group()) {
        gui_state_clear(b);
        gui_style_normal(b);
        gui_style_focus_ring(b);
    }
}

// The menu in the group with `item` (Language when none) focused; no panel changes on the way.
void menu_group_fill(SettingItem item) {
    if (item == SettingItem::None) item = SettingItem::Language;
    // Rebuilding the group focuses Language first and `item` after it. Without this flag
    // page_setting_menu_event would take both as choices, change the current item and show panels
    // on the way.
    g.filling = true;
    group_set(menu_group());
    lv_group_focus_obj(item_button(item));
    g.filling = false;
    // Set after the fill, and with None already turned into Language, so callers can read a real
    // item from g.current once this returns.
    g.current = item;
    g.entered = false;
}

void panels_hide_all() {
    ScreenSet* u = ui();
    for (const ItemRow& r : kItems)
        show(u->*r.panel, false);
    // The zone list has no menu row of its own, so the loop over kItems does not reach it.
    show(u->setting_time_zone_cont, false);
}

// Marks and captions that only decorate: a click on them reaches the row or button under them.
void click_through(std::initializer_list<lv_obj_t*> objs) {
    for (lv_obj_t* o : objs)
        if (o) lv_obj_clear_flag(o, LV_OBJ_FLAG_CLICKABLE);
}

// The time panel's focus shows in green as on the other panels: the ring on its row and back
// button, a green border on the year arrows and the columns, whose own colour marks the field
// being edited.
void time_panel_focus_styles() {
    ScreenSet* u = ui();
    gui_style_focus_ring(u->setting_time_zone_btn);
    gui_style_focus_ring(u->setting_time_back_btn);
    for (lv_obj_t* o :
         {u->setting_year_down_imgbtn, u->setting_year_up_imgbtn, u->setting_month_col_btn,
          u->setting_day_col_btn, u->setting_hour_col_btn, u->setting_minute_col_btn})
        gui_style_focus_green(o);
}

// Written only when the mode is on, so the many paths that leave a panel can call this freely.
void key_test_off() {
    if (setting_key_test_mode_get()) setting_key_test_mode_set(0);
}

// The pointer alone is not enough: the screen must not be marked deleted, and the display must be
// showing it. The panel queries of this page rest on this test, so they answer false while another
// screen is up.
bool screen_active() {
    lv_disp_t* d = lv_disp_get_default();
    return d && ui()->setting_scr && !ui()->setting_scr_del &&
           lv_disp_get_scr_act(d) == ui()->setting_scr;
}

bool panel_shown(lv_obj_t* panel) {
    return screen_active() && obj_is_visible(panel);
}

void tbar_panel_show() {
    ScreenSet* u = ui();
    show(u->setting_tbar_cont, true);
    for (int i = 0; i < 4; ++i) {
        lv_obj_t* labels[] = {u->setting_tbar_step1_label, u->setting_tbar_step2_label,
                              u->setting_tbar_step3_label, u->setting_tbar_step4_label};
        // Texts 121 to 124 caption the four steps in order.
        text(labels[i], lang_text(121 + i));
    }
    // Each showing starts over: both step switches off and the result of an earlier calibration
    // wiped.
    page_setting_tbar_switches_clear();
    text(u->setting_tbar_result_label, "");
}

// Starts at the question each time; only page_setting_reset_yes swaps in the progress part.
void reset_panel_show() {
    ScreenSet* u = ui();
    show(u->setting_reset_cont, true);
    show(u->setting_reset_confirm_cont, true);
    show(u->setting_reset_progress_cont, false);
}

// Creates the timer on first use and resumes that same one later, so a single timer exists.
// Marking it ready makes it due at the next run of the timer handler instead of a full period
// later; the first tick therefore follows almost at once.
void timer_start() {
    if (!g.timer) {
        g.timer = lv_timer_create(page_setting_timer_cb, kSettingTimerPeriodMs, nullptr);
    } else {
        lv_timer_resume(g.timer);
    }
    lv_timer_ready(g.timer);
}

void timer_pause() {
    if (g.timer) lv_timer_pause(g.timer);
}

// Queued by the tick that takes the progress past 100. It reports the end of the progress count,
// which runs by timer ticks, and pauses the timer.
void reset_done_async(void*) {
    ScreenSet* u = ui();
    text_colour(u->setting_reset_status_label, kDoneGreen);
    text(u->setting_reset_status_label, lang_text(130));
    timer_pause();
}

// The code is read again on each call, so one that arrives after a bind request shows at the next
// tick.
void countdown_show() {
    char t[16];
    std::snprintf(t, sizeof t, "%d", g.countdown);
    text(ui()->setting_cloud_countdown_label, t);
    text(ui()->setting_cloud_code_label, setting_zel_bind_code().c_str());
}

void cloud_show_timer_cb() {
    page_setting_cloud_show();
}

void factory_reset_timer_cb() {
    setting_factory_reset();
}

void cloud_reset_timer_cb() {
    setting_zel_reset_request();
}

// "V<major>.<minor>", or the not-read mark while the mixer has not answered.
void version_show(lv_obj_t* label, const uint8_t* version) {
    char t[32];
    // Both bytes must be 0xFF to count as not read. A version {2, 5} shows as V2.05.
    if (version[0] == 0xFF && version[1] == 0xFF)
        std::snprintf(t, sizeof t, "%s", kVersionNotRead);
    else
        std::snprintf(t, sizeof t, "V%d.%02d", version[0], version[1]);
    text(label, t);
}

}  // namespace

// 64 is green, 65 to 85 orange, 86 and above red.
uint32_t setting_temperature_colour(int celsius) {
    if (celsius <= 64) return kTempGreen;
    if (celsius <= 85) return kTempOrange;  // 85 sits between the two ranges: still a warning
    return kTempRed;
}

bool page_setting_is_active() {
    return screen_active();
}
bool page_setting_update_panel_is_shown() {
    return panel_shown(ui()->setting_update_cont);
}
bool page_setting_ip_panel_is_shown() {
    return panel_shown(ui()->setting_ip_cont);
}
bool page_setting_time_panel_is_shown() {
    return panel_shown(ui()->setting_time_cont);
}
bool page_setting_detail_is_shown() {
    return panel_shown(ui()->setting_time_zone_cont);
}
bool page_setting_fan_panel_is_shown() {
    return panel_shown(ui()->setting_fan_cont);
}
bool page_setting_cloud_bound_is_shown() {
    return panel_shown(ui()->setting_cloud_cont) && obj_is_visible(ui()->setting_cloud_bound_cont);
}
bool page_setting_panel_entered() {
    return g.entered;
}

SettingItem page_setting_current_item() {
    return g.current;
}
int page_setting_countdown_get() {
    return g.countdown;
}
int page_setting_progress_get() {
    return g.progress;
}
// False both before the timer exists and while it is paused. page_setting_timer_paused is also
// false before it exists, so the two are not opposites.
bool page_setting_timer_running() {
    return g.timer && !g.timer->paused;
}

// Only for use after the toolkit is gone: the timer pointer is dropped without deleting the timer,
// and timer_start would then create a second one beside it.
void page_setting_reset() {
    g = PageState{};  // the toolkit that held the timer is gone
}

void page_setting_language_marks() {
    const bool chinese = page_language_get() != 0;
    ScreenSet* u = ui();
    if (u->setting_english_radio_img)
        lv_img_set_src(u->setting_english_radio_img, chinese ? &img_radio_off : &img_radio_on);
    if (u->setting_chinese_radio_img)
        lv_img_set_src(u->setting_chinese_radio_img, chinese ? &img_radio_on : &img_radio_off);
}

void page_setting_device_info_show() {
    ScreenSet* u = ui();
    char t[32];
    version_show(u->setting_mcu_value_label, g.mcu_version);
    version_show(u->setting_video_value_label, g.video_version);
    std::snprintf(t, sizeof t, "V%d.%02d", kAppMajor, kAppMinor);
    text(u->setting_app_value_label, t);
    // One byte longer than the serial and zeroed, so the copied bytes end in a terminator even
    // when the serial fills its whole field.
    char sn[kSerialLength + 1] = {};
    std::memcpy(sn, dev_info_get()->serial, kSerialLength);
    std::printf("deviceCustomSn raw: ");
    for (int i = 0; i < kSerialLength; ++i)
        std::printf("%02X ", static_cast<uint8_t>(sn[i]));
    std::printf("asciiSn: \"%s\"\r\n", sn);
    text(u->setting_sn_value_label, sn);
    char mac[32] = {};
    // Only a return of 1 writes the label; otherwise it keeps the text it had.
    if (net_mac_address_read(0, mac) == 1) {
        text(u->setting_mac_value_label, mac);
        std::printf("========mac addr right \r\n");
    } else {
        std::printf("========mac addr error \r\n");
    }
}

void page_setting_fan_refresh() {
    ScreenSet* u = ui();
    const bool automatic = fan_auto_get() != 0;
    checked(u->setting_fan_auto_sw, automatic);
    // The manual controls are shown only with automatic mode off. The speed label is still written
    // while hidden, so it is right when the row comes back.
    for (lv_obj_t* o :
         {u->setting_fan_speed_value_label, u->setting_fan_minus_imgbtn, u->setting_fan_plus_imgbtn,
          u->setting_fan_speed_label, u->setting_fan_speed_row_cont})
        show(o, !automatic);
    char t[16];
    std::snprintf(t, sizeof t, "%d", fan_speed_get());
    text(u->setting_fan_speed_value_label, t);
    const int celsius = device_temperature_read();
    std::snprintf(t, sizeof t, "%d", celsius);
    text(u->setting_temp_value_label, t);
    const uint32_t colour = setting_temperature_colour(celsius);
    text_colour(u->setting_temp_value_label, colour);
    text_colour(u->setting_temp_unit_label, colour);
}

// Exactly one of three parts shows: offline, online with user id 0 (the binding code), or online
// and bound. The state is read afresh each time, so this also serves as the redraw after a rebind.
void page_setting_cloud_show() {
    ScreenSet* u = ui();
    const bool online = setting_zel_online();
    const int32_t user = setting_zel_bind_user_id();
    show(u->setting_cloud_offline_cont, !online);
    show(u->setting_cloud_code_cont, online && user == 0);
    show(u->setting_cloud_bound_cont, online && user != 0);
    if (!online) {
        text(u->setting_no_internet_label, lang_text(174));
        return;
    }
    if (user == 0) {
        text(u->setting_cloud_code_label, setting_zel_bind_code().c_str());
        // The running timer marks a binding countdown already under way; showing the panel again
        // then neither restarts it nor sends another request. The first request has to go out
        // here, because the timer callback sends one only when the countdown wraps.
        if (!page_setting_timer_running()) {
            page_setting_countdown_start();
            setting_zel_bind_request();
        }
        return;
    }
    text(u->setting_cloud_bound_label, lang_text(171));
    char t[96];
    std::snprintf(t, sizeof t, "%s: %ld", lang_text(172), static_cast<long>(user));
    text(u->setting_cloud_account_label, t);
}

// Shows a panel without moving the input group, so it works as a preview while the menu keeps the
// focus. page_setting_item_enter is the step that hands the keys to the panel.
void page_setting_item_show(SettingItem item) {
    ScreenSet* u = ui();
    panels_hide_all();
    switch (item) {
        case SettingItem::Language:
            show(u->setting_language_cont, true);
            page_setting_language_marks();
            click_through({u->setting_english_radio_img, u->setting_chinese_radio_img});
            break;
        case SettingItem::Version:
            show(u->setting_version_cont, true);
            page_setting_device_info_show();
            break;
        case SettingItem::Cloud:
            show(u->setting_cloud_cont, true);
            page_setting_cloud_show();
            break;
        case SettingItem::Ip:
            widget_state::show(u->setting_ip_cont, true);
            // The caption rows only name the bytes beside them.
            click_through({u->setting_ip_row_btn, u->setting_gw_row_btn, u->setting_mask_row_btn});
            // Pressed, focused or similar states left from an earlier visit are cleared before the
            // panel starts its own work.
            for (lv_obj_t* o : page_ip_setting_group())
                gui_state_clear(o);
            page_ip_setting_start();
            break;
        case SettingItem::Time:
            widget_state::show(u->setting_time_cont, true);
            click_through({u->setting_time_zone_arrow_imgbtn});
            for (lv_obj_t* o : page_timer_setting_group())
                gui_state_clear(o);
            time_panel_focus_styles();
            page_timer_setting_enter();
            break;
        case SettingItem::Fan:
            show(u->setting_fan_cont, true);
            page_setting_fan_refresh();
            break;
        case SettingItem::Tbar:
            tbar_panel_show();
            break;
        case SettingItem::ButtonTest:
            show(u->setting_button_test_cont, true);
            break;
        case SettingItem::Update:
            show(u->setting_update_cont, true);
            update_page_enter();
            break;
        case SettingItem::Reset:
            reset_panel_show();
            break;
        case SettingItem::None:
            break;
    }
    // Whatever item was shown, the activities of the other panels are stopped here, while the
    // shown item's own one, started in the switch, is spared. With None all three stop.
    if (item != SettingItem::Update) update_status_timer_stop();
    if (item != SettingItem::Ip) page_ip_setting_stop();
    if (item != SettingItem::Time) page_timer_setting_leave();
}

// Replaces the group with the panel's widgets, the first of each list getting the focus. The panel
// is expected to be visible already, since nothing is shown here.
void page_setting_item_enter(SettingItem item) {
    ScreenSet* u = ui();
    g.entered = true;
    std::vector<lv_obj_t*> objs;
    switch (item) {
        case SettingItem::Language:
            objs = {u->setting_english_btn, u->setting_chinese_btn, u->setting_language_back_btn};
            break;
        case SettingItem::Version:
            objs = {u->setting_version_back_btn};
            break;
        case SettingItem::Cloud:
            // Cancel and rebind join the group only when an account is bound; in the other states
            // Back is the only widget to reach.
            if (setting_zel_online() && setting_zel_bind_user_id() != 0)
                objs = {u->setting_cloud_back_btn, u->setting_cloud_cancel_btn,
                        u->setting_cloud_rebind_btn};
            else
                objs = {u->setting_cloud_back_btn};
            break;
        case SettingItem::Ip:
            objs = page_ip_setting_group();
            break;
        case SettingItem::Time:
            objs = page_timer_setting_group();
            break;
        case SettingItem::Fan:
            // Minus and plus are listed in automatic mode too, although page_setting_fan_refresh
            // hides them then, so they are in the group when automatic goes off.
            objs = {u->setting_fan_auto_btn, u->setting_fan_minus_imgbtn,
                    u->setting_fan_plus_imgbtn, u->setting_fan_back_btn};
            break;
        case SettingItem::Tbar:
            objs = {u->setting_tbar_step2_sw, u->setting_tbar_step4_sw, u->setting_tbar_back_btn};
            break;
        case SettingItem::ButtonTest:
            objs = {u->setting_button_test_back_btn};
            break;
        case SettingItem::Update:
            objs = {u->setting_update_start_btn, u->setting_update_back_btn};
            break;
        case SettingItem::Reset:
            objs = {u->setting_reset_yes_btn, u->setting_reset_no_btn};
            break;
        case SettingItem::None:
            // With no item the group stays as it is and the page counts as being in the menu.
            g.entered = false;
            return;
    }
    for (lv_obj_t* o : objs)
        gui_state_clear(o);
    group_set(objs);
    // Key test mode is on only while the button test panel is entered; entering any other panel
    // switches it off.
    if (item == SettingItem::ButtonTest)
        setting_key_test_mode_set(1);
    else
        key_test_off();
}

void page_setting_screen_loaded() {
    ScreenSet* u = ui();
    // The chevrons beside the items only decorate.
    click_through({u->setting_version_arrow_imgbtn, u->setting_language_arrow_imgbtn,
                   u->setting_cloud_arrow_imgbtn, u->setting_ip_arrow_imgbtn,
                   u->setting_time_arrow_imgbtn, u->setting_fan_arrow_imgbtn,
                   u->setting_tbar_arrow_imgbtn, u->setting_button_test_arrow_imgbtn,
                   u->setting_update_arrow_imgbtn, u->setting_reset_arrow_imgbtn});
    menu_styles_reset();
    // Must come before the panel is shown: after an unload the current item is None, and the fill
    // turns it into Language. Showing None would leave the screen without a panel.
    menu_group_fill(g.current);
    page_setting_item_show(g.current);
    page_setting_versions_read();
}

// Going to None makes the next visit start at Language, unless page_setting_fan_speed_adjust sets
// Fan before it loads the screen. The timer is paused, not deleted.
void page_setting_screen_unloaded() {
    g.entered = false;
    g.current = SettingItem::None;
    key_test_off();
    update_status_timer_stop();
    page_ip_setting_stop();
    page_setting_countdown_progress_clear();
    timer_pause();
}

// Focus previews the item's panel; a click marks the row and enters the panel, which takes the
// group away from the menu. The target is matched against the item buttons, and anything else is
// ignored.
void page_setting_menu_event(lv_event_t* e) {
    lv_obj_t* target = lv_event_get_target(e);
    const lv_event_code_t code = lv_event_get_code(e);
    if (g.filling) return;
    const SettingItem item = item_of(target);
    if (item == SettingItem::None) return;
    std::printf("obj inex=%d,code =%d\r\n", static_cast<int>(item), static_cast<int>(code));
    g.current = item;
    if (code == LV_EVENT_FOCUSED) {
        page_setting_item_show(item);
    } else if (code == LV_EVENT_CLICKED) {
        // The previous row's mark is removed first, so only the clicked one looks selected.
        menu_styles_reset();
        gui_style_selected(target);
        page_setting_item_enter(item);
    }
}

void page_setting_menu_back() {
    page_setting_menu_return();
    // The refilled menu focuses the current item, which shows its panel again as any focus of an
    // item does: at its top, its fields read afresh, not as it was left.
    page_setting_item_show(g.current);
    key_test_off();
}

// Goes back from a sub-page such as the zone list to the panel of the current item, not to the
// menu: it shows the panel, enters it and restores the focus inside it.
void page_setting_back_to_menu() {
    // Leaving the zone list any way but Confirm keeps the stored zone.
    if (obj_is_visible(ui()->setting_time_zone_cont)) page_timer_setting_zone_discard();
    const SettingItem item = g.current;
    page_setting_item_show(item);
    page_setting_item_enter(item);
    if (g.return_focus) lv_group_focus_obj(g.return_focus);
}

void page_setting_open_zone_list() {
    ScreenSet* u = ui();
    // Opened straight from a preview, no menu click has marked the row yet, so it is marked here.
    if (!g.entered) gui_style_selected(item_button(g.current));
    // Remembered before the group is replaced, so that the way back lands on the zone row again.
    g.return_focus = u->setting_time_zone_btn;
    panels_hide_all();
    show(u->setting_time_zone_cont, true);
    std::vector<lv_obj_t*> objs = {u->setting_time_zone_prev_imgbtn,
                                   u->setting_time_zone_next_imgbtn,
                                   u->setting_time_zone_confirm_btn, u->setting_time_zone_back_btn};
    for (lv_obj_t* o : objs)
        gui_state_clear(o);
    group_set(objs);
}

// Works from any screen: it brings up the settings at the fan panel if needed, leaves automatic
// mode and then makes one step up or down.
void page_setting_fan_speed_adjust(int up) {
    ScreenSet* u = ui();
    // Set before the load, so that page_setting_screen_loaded opens at Fan instead of Language.
    g.current = SettingItem::Fan;
    lv_obj_t* button = up ? u->setting_fan_plus_imgbtn : u->setting_fan_minus_imgbtn;
    g.return_focus = button;
    if (!screen_active()) {
        load_screen_animated(u, &u->setting_scr, u->setting_scr_del, &u->home_scr_del,
                             setup_screen_setting, LV_SCR_LOAD_ANIM_NONE, 0, 0, false, false);
        if (!screen_active()) return;  // an animated load was running: nothing changes
        gui_style_selected(item_button(SettingItem::Fan));
        page_setting_item_show(SettingItem::Fan);
        page_setting_item_enter(SettingItem::Fan);
    } else if (!obj_is_visible(u->setting_fan_cont)) {
        menu_styles_reset();
        gui_style_selected(item_button(SettingItem::Fan));
        page_setting_item_show(SettingItem::Fan);
        page_setting_item_enter(SettingItem::Fan);
    }
    // When the fan panel is only previewed, the group still holds the menu and the button is in no
    // group, so the focus is left alone.
    if (lv_obj_get_group(button)) lv_group_focus_obj(button);
    if (fan_auto_get()) {
        // Manual mode comes before the step, and the refresh brings back the speed row that
        // automatic mode hides.
        fan_auto_set(0);
        page_setting_fan_refresh();
    }
    page_setting_fan_step(up);
}

void page_setting_language_select(int lang) {
    page_language_set(lang);  // which sets the marks
}

void page_setting_fan_step(int up) {
    // Limited to 0 to 100, so a step at either end leaves the speed there.
    int speed = fan_speed_get() + (up ? kFanStep : -kFanStep);
    if (speed < 0) speed = 0;
    if (speed > 100) speed = 100;
    fan_speed_set(speed);
    char t[16];
    // Read back rather than taken from `speed`, so the label shows what the fan setting holds.
    std::snprintf(t, sizeof t, "%d", fan_speed_get());
    text(ui()->setting_fan_speed_value_label, t);
}

void page_setting_fan_auto_toggle() {
    fan_auto_set(fan_auto_get() ? 0 : 1);
    page_setting_fan_refresh();
}

void page_setting_fan_auto_set(int on) {
    fan_auto_set(on ? 1 : 0);
    page_setting_fan_refresh();
}

// Index 0 runs the first calibration step without any message; index 1 runs the second, and its
// outcome gives text 125 in green or 126 in red.
void page_setting_tbar_run(int index) {
    const int ok = adc_calibration_step(index);
    if (index != 1) return;
    lv_obj_t* result = ui()->setting_tbar_result_label;
    text_colour(result, ok ? kResultGreen : kRed);
    text(result, lang_text(ok ? 125 : 126));
}

// A click on the caption flips the switch beside it, index 0 being step 2 and any other step 4.
// Only switching on runs the calibration step; switching off just clears the mark.
void page_setting_tbar_caption(int index) {
    lv_obj_t* sw = index == 0 ? ui()->setting_tbar_step2_sw : ui()->setting_tbar_step4_sw;
    if (!sw) return;
    const bool on = !lv_obj_has_state(sw, LV_STATE_CHECKED);
    checked(sw, on);
    if (on) page_setting_tbar_run(index);
}

void page_setting_reset_yes() {
    ScreenSet* u = ui();
    // The reset runs from its own soft timer, while the progress shown meanwhile counts toolkit
    // timer ticks; neither waits for the other.
    soft_timer_start(factory_reset_timer_cb, kFactoryResetDelayMs);
    show(u->setting_reset_confirm_cont, false);
    // page_setting_timer_cb advances the progress only while this part is visible.
    show(u->setting_reset_progress_cont, true);
    text_colour(u->setting_reset_status_label, kRed);
    text(u->setting_reset_status_label, lang_text(129));
    page_setting_progress_start();
}

// Both actions are delayed separately: one asks for the reset of the binding, the other redraws
// the panel from the online state and user id found at that time.
void page_setting_cloud_rebind() {
    g.countdown = kCloudCountdownStart;
    soft_timer_start(cloud_reset_timer_cb, kCloudResetDelayMs);
    soft_timer_start(cloud_show_timer_cb, kCloudShowDelayMs);
}

void page_setting_usb_update_probe() {
    setting_firmware_update_usb_probe();
}

void page_setting_timer_cb(lv_timer_t*) {
    ScreenSet* u = ui();
    // Counts from the start value down to 0 and then wraps, so a cycle lasts one tick more than
    // the start value. It also runs on during a factory reset.
    if (--g.countdown < 0) g.countdown = kCloudCountdownStart;
    std::printf("---%s--zel bind--%d\r\n", __func__, g.countdown);
    if (obj_is_visible(u->setting_reset_cont) && obj_is_visible(u->setting_reset_progress_cont)) {
        g.progress += kResetProgressStep;
        // The progress must pass 100, not just reach it, before the end is reported. It is then
        // held at 100, so a further tick before the queued call runs only queues the same message
        // again.
        if (g.progress > 100) {
            g.progress = 100;
            lv_async_call(reset_done_async, nullptr);
        }
        std::printf("---%s---reset-%d\r\n", __func__, g.progress);
        if (u->setting_reset_arc) lv_arc_set_value(u->setting_reset_arc, g.progress % 101);
        // The reset progress takes precedence; the cloud part is not looked at in the same tick.
        return;
    }
    if (obj_is_visible(u->setting_cloud_cont) && obj_is_visible(u->setting_cloud_code_cont)) {
        // Equal to the start only right after a wrap, since a fresh countdown is lowered before
        // this test. Each full cycle thus asks for a new binding code once.
        if (g.countdown == kCloudCountdownStart) setting_zel_bind_request();
        countdown_show();
    }
}

// Refreshes first and then copies the bytes into the page state. The labels are not touched;
// page_setting_device_info_show writes them from these copies.
void page_setting_versions_read() {
    firmware_versions_refresh();
    const uint8_t* v = fpga_version_get();
    g.video_version[0] = v[0];
    g.video_version[1] = v[1];
    const uint8_t* m = mcu_version_get();
    g.mcu_version[0] = m[0];
    g.mcu_version[1] = m[1];
}

const uint8_t* page_setting_video_version() {
    return g.video_version;
}

const uint8_t* page_setting_mcu_version() {
    return g.mcu_version;
}

void page_setting_tbar_switches_clear() {
    checked(ui()->setting_tbar_step2_sw, false);
    checked(ui()->setting_tbar_step4_sw, false);
}

void page_setting_timer_pause() {
    timer_pause();
}

bool page_setting_timer_paused() {
    return g.timer && g.timer->paused;
}

// With the countdown at 0 the next tick wraps to the start value, which sends a bind request if
// the code is showing.
void page_setting_countdown_progress_clear() {
    g.countdown = 0;
    g.progress = 0;
}

void page_setting_countdown_start() {
    // Set before the timer starts: its first tick comes at once and already shows one less than
    // the start value.
    g.countdown = kCloudCountdownStart;
    timer_start();
}

void page_setting_progress_start() {
    // Start value and arc are set before the timer starts, because the first tick adds a step
    // almost immediately.
    g.progress = kResetProgressStart;
    if (ui()->setting_reset_arc) lv_arc_set_value(ui()->setting_reset_arc, g.progress);
    timer_start();
}

// Keeps the current item, so the menu comes back focused on the panel just left. The fill mutes
// the focus events, so no panel is shown here; page_setting_menu_back does that itself.
void page_setting_menu_return() {
    menu_styles_reset();
    menu_group_fill(g.current);
}
