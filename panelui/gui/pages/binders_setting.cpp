// The binders of the SETTINGS screen (menu, item panels, IP, time and time-zone panels, cloud and
// update panels) and of the firmware download screen.
#include <initializer_list>

#include "panelui/gui/pages/binder_shapes.h"
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/pages/page_ip_setting.h"
#include "panelui/gui/pages/page_setting.h"
#include "panelui/gui/pages/page_setting_hooks.h"
#include "panelui/gui/pages/page_timer_setting.h"

using namespace binder;
using S = ScreenSet;

namespace {

// Long press: LONG_PRESSED -> op().
template <VoidOp Op>
void long_press(lv_event_t* e) {
    // The toolkit sends LONG_PRESSED once per press and reports the further repeats under another
    // code, so Op runs once however long the finger stays. A short tap does nothing.
    if (code(e) == LV_EVENT_LONG_PRESSED) Op();
}

// Radio: CLICKED on a checked target -> op(N).
template <IndexOp Op, int N>
void radio(lv_event_t* e) {
    // The toolkit flips a checkable widget on release, before it sends CLICKED, so the state
    // tested here is the new one. Turning a switch on runs Op(N); turning it off does nothing.
    if (code(e) == LV_EVENT_CLICKED && lv_obj_has_state(lv_event_get_target(e), LV_STATE_CHECKED))
        Op(N);
}

// Carries two numbers, the address row and the octet's place from 1 to 4, which the one-number
// index shape cannot.
template <int Row, int Position>
void octet(lv_event_t* e) {
    if (code(e) == LV_EVENT_CLICKED) page_ip_setting_octet_click(Row, Position);
}

// Row numbers passed to page_ip_setting_octet_click. The gateway is 1 and the mask 2, although the
// mask's buttons are bound before the gateway's below.
constexpr int kAddress = 0;
constexpr int kGateway = 1;
constexpr int kMask = 2;

// The click shape takes a function without arguments, so these small functions fix the direction
// of the step: 0 for minus or previous, 1 for plus or next. The year and zone pairs follow the
// same rule.
void fan_minus() {
    page_setting_fan_step(0);
}
void fan_plus() {
    page_setting_fan_step(1);
}
void year_minus() {
    page_timer_setting_year_step(0);
}
void year_plus() {
    page_timer_setting_year_step(1);
}
void zone_previous() {
    page_timer_setting_zone_step(0);
}
void zone_next() {
    page_timer_setting_zone_step(1);
}

}  // namespace

void bind_events_setting(ScreenSet* ui) {
    on(ui->setting_scr, screen<page_setting_screen_loaded, page_setting_screen_unloaded>);
    // All ten menu items share one function, and nothing here tells it which item was pressed; it
    // has to find that out from the event. A new item added to this list therefore needs a
    // matching case in the page.
    for (lv_obj_t* item :
         {ui->setting_version_item_btn, ui->setting_cloud_item_btn, ui->setting_language_item_btn,
          ui->setting_ip_item_btn, ui->setting_time_item_btn, ui->setting_fan_item_btn,
          ui->setting_tbar_item_btn, ui->setting_button_test_item_btn, ui->setting_update_item_btn,
          ui->setting_reset_item_btn})
        on(item, menu_item<page_setting_menu_event>);
    // The reset panel's No and the cloud panel's Cancel are plain back buttons: declining means
    // returning to the menu. The time-zone panel's back button is left out because it has its own
    // function further down.
    for (lv_obj_t* back :
         {ui->setting_language_back_btn, ui->setting_version_back_btn, ui->setting_fan_back_btn,
          ui->setting_tbar_back_btn, ui->setting_button_test_back_btn, ui->setting_reset_no_btn,
          ui->setting_update_back_btn, ui->setting_ip_back_btn, ui->setting_time_back_btn,
          ui->setting_cloud_cancel_btn, ui->setting_cloud_back_btn})
        on(back, click<page_setting_menu_back>);
    on(ui->setting_english_btn, index<page_setting_language_select, 0>);
    on(ui->setting_chinese_btn, index<page_setting_language_select, 1>);
    // Needs a long press, so a stray tap does not start looking for an update on the USB disk.
    on(ui->setting_usb_update_btn, long_press<page_setting_usb_update_probe>);
    on(ui->setting_fan_minus_imgbtn, click<fan_minus>);
    on(ui->setting_fan_plus_imgbtn, click<fan_plus>);
    on(ui->setting_fan_auto_btn, click<page_setting_fan_auto_toggle>);
    on(ui->setting_fan_auto_sw, switch_state<page_setting_fan_auto_set>);
    // Steps 2 and 4 are the two "Turn On" steps of the T-bar correction, after the bar was pushed
    // to the bottom and to the top. They are passed as 0 and 1, both for the caption here and for
    // the run below.
    on(ui->setting_tbar_step2_btn, index<page_setting_tbar_caption, 0>);
    on(ui->setting_tbar_step4_btn, index<page_setting_tbar_caption, 1>);
    // The run starts when the switch is turned on; turning it off again is ignored by the radio
    // shape.
    on(ui->setting_tbar_step2_sw, radio<page_setting_tbar_run, 0>);
    on(ui->setting_tbar_step4_sw, radio<page_setting_tbar_run, 1>);
    on(ui->setting_reset_yes_btn, click<page_setting_reset_yes>);
    on(ui->setting_update_start_btn, click<page_update_download_clicked>);

    on(ui->setting_dhcp_btn, click<page_ip_setting_dhcp_toggle>);
    on(ui->setting_dhcp_sw, switch_state<page_ip_setting_dhcp_set>);
    on(ui->setting_ip_save_btn, click<page_ip_setting_save>);
    on(ui->setting_ip_1_btn, octet<kAddress, 1>);
    on(ui->setting_ip_2_btn, octet<kAddress, 2>);
    on(ui->setting_ip_3_btn, octet<kAddress, 3>);
    on(ui->setting_ip_4_btn, octet<kAddress, 4>);
    // The mask is row 2: its third octet, for example, calls the page with (2, 3), while the
    // gateway's third gives (1, 3).
    on(ui->setting_mask_1_btn, octet<kMask, 1>);
    on(ui->setting_mask_2_btn, octet<kMask, 2>);
    on(ui->setting_mask_3_btn, octet<kMask, 3>);
    on(ui->setting_mask_4_btn, octet<kMask, 4>);
    on(ui->setting_gw_1_btn, octet<kGateway, 1>);
    on(ui->setting_gw_2_btn, octet<kGateway, 2>);
    on(ui->setting_gw_3_btn, octet<kGateway, 3>);
    on(ui->setting_gw_4_btn, octet<kGateway, 4>);

    // A field can be picked by its column or by its value button, so each number appears twice:
    // month 0, day 1, hour 2, minute 3. The year is no such field and is stepped by its own two
    // arrows.
    on(ui->setting_month_col_btn, index<page_timer_setting_field_select, 0>);
    on(ui->setting_month_btn, index<page_timer_setting_field_select, 0>);
    on(ui->setting_day_col_btn, index<page_timer_setting_field_select, 1>);
    on(ui->setting_day_btn, index<page_timer_setting_field_select, 1>);
    on(ui->setting_hour_col_btn, index<page_timer_setting_field_select, 2>);
    on(ui->setting_hour_btn, index<page_timer_setting_field_select, 2>);
    on(ui->setting_minute_col_btn, index<page_timer_setting_field_select, 3>);
    on(ui->setting_minute_btn, index<page_timer_setting_field_select, 3>);
    on(ui->setting_year_down_imgbtn, click<year_minus>);
    on(ui->setting_year_up_imgbtn, click<year_plus>);
    on(ui->setting_time_zone_btn, click<page_timer_setting_zone_open>);
    on(ui->setting_time_auto_btn, click<page_timer_setting_auto_toggle>);
    on(ui->setting_time_auto_sw, switch_state<page_timer_setting_auto_set>);

    on(ui->setting_time_zone_prev_imgbtn, click<zone_previous>);
    on(ui->setting_time_zone_next_imgbtn, click<zone_next>);
    on(ui->setting_time_zone_confirm_btn, click<page_timer_setting_zone_confirm>);
    on(ui->setting_time_zone_back_btn, click<page_setting_back_to_menu>);

    on(ui->setting_cloud_rebind_btn, click<page_setting_cloud_rebind>);
    on(ui->setting_back_btn,
       nav<&S::home_scr, &S::home_scr_del, &S::setting_scr_del, setup_screen_home>);
    binder_call_note("bind_events_setting", ui->setting_scr);
}

// Binds the screen's load and unload events and no widget of its own, so whatever happens on this
// screen is driven by the page.
void bind_events_update(ScreenSet* ui) {
    on(ui->update_scr, screen<page_update_loaded, page_update_unloaded>);
    binder_call_note("bind_events_update", ui->update_scr);
}
