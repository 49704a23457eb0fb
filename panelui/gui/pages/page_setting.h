// The SETTINGS screen's page: the menu column on the left and, on the right, the panel of the item
// in focus. It owns the menu navigation, device information, cloud binding (with its 90 s code
// countdown), language marks, fan, T-bar correction, button test and factory reset, the page's
// one-second timer, and the queries other modules use to know which panel is shown. The IP panel
// (page_ip_setting.h), the time panel (page_timer_setting.h) and the update panel have their own
// modules; this page shows and hides them and builds their input groups.
//
// Thread: main thread only (toolkit callbacks, soft timers, key dispatch).
#pragma once

#include <cstdint>

#include "lvgl.h"

constexpr uint32_t kSettingTimerPeriodMs = 1000;
constexpr int kCloudCountdownStart = 90;
constexpr uint32_t kFactoryResetDelayMs = 10;
constexpr uint32_t kCloudResetDelayMs = 10;
constexpr uint32_t kCloudShowDelayMs = 50;
constexpr int kFanStep = 10;
constexpr int kResetProgressStart = 20;
constexpr int kResetProgressStep = 5;

// Menu items in input-group order (the menu's back button follows them).
enum class SettingItem {
    Language,
    Version,
    Cloud,
    Ip,
    Time,
    Fan,
    Tbar,
    ButtonTest,
    Update,
    Reset,
    None,
};

// Queries; each false unless the SETTINGS screen is the active screen.
bool page_setting_is_active();
bool page_setting_update_panel_is_shown();
bool page_setting_ip_panel_is_shown();
bool page_setting_time_panel_is_shown();
// The time-zone list panel is visible.
bool page_setting_detail_is_shown();
bool page_setting_fan_panel_is_shown();
bool page_setting_cloud_bound_is_shown();
bool page_setting_panel_entered();

// The MENU key, the zone list's back and Confirm: the current item's panel again, its group, and
// the remembered widget focused.
void page_setting_back_to_menu();
// Time Zone Select: hides the item panels and shows the zone list with its group.
void page_setting_open_zone_list();
// Custom keys 121 (up) and 122: SETTINGS on the fan panel, manual control, speed +-10.
void page_setting_fan_speed_adjust(int up);

// Widget events (binders_setting.cpp).
void page_setting_screen_loaded();
void page_setting_screen_unloaded();
void page_setting_menu_event(lv_event_t* e);
void page_setting_menu_back();
void page_setting_language_select(int lang);
void page_setting_fan_step(int up);
void page_setting_fan_auto_toggle();
void page_setting_fan_auto_set(int on);
void page_setting_tbar_caption(int index);  // 0 step 2, 1 step 4: toggle the switch and run
void page_setting_tbar_run(int index);
void page_setting_reset_yes();
void page_setting_cloud_rebind();
void page_setting_usb_update_probe();

// Panel refreshes.
void page_setting_item_show(SettingItem item);
void page_setting_item_enter(SettingItem item);
void page_setting_cloud_show();
void page_setting_fan_refresh();
// The MCU and VIDEO labels show "V<major>.<minor>", or kVersionNotRead while the mixer has not
// answered for that version.
void page_setting_device_info_show();
constexpr const char* kVersionNotRead = "--";
void page_setting_language_marks();
void page_setting_timer_cb(lv_timer_t* timer);
// The temperature label's colour (0xAARRGGBB) for a reading in degrees Celsius.
uint32_t setting_temperature_colour(int celsius);

// Pieces of the page that nothing calls on their own yet.
// The video (logic) and MCU versions read again, without showing them.
void page_setting_versions_read();
// Video and MCU versions as read last: {major, minor}.
const uint8_t* page_setting_video_version();
const uint8_t* page_setting_mcu_version();
// Both T-bar correction switches unchecked (no step runs).
void page_setting_tbar_switches_clear();
void page_setting_timer_pause();
// True when the page timer exists and is paused; false before it was first started.
bool page_setting_timer_paused();
// The cloud countdown and the reset progress to 0.
void page_setting_countdown_progress_clear();
// The cloud countdown from 90 with the page timer (its first pass runs at once).
void page_setting_countdown_start();
// The reset progress from 20 with the page timer.
void page_setting_progress_start();
// The menu group again with the current item focused; its panel is not shown again.
void page_setting_menu_return();

// State read-outs.
SettingItem page_setting_current_item();
int page_setting_countdown_get();
int page_setting_progress_get();
bool page_setting_timer_running();
// Tests, with a fresh toolkit: the page's state back to its start (its timer forgotten).
void page_setting_reset();
