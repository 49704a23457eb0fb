// The SETTINGS page with its real screen: the menu and panels, the cloud countdown, the key-test
// mode, the fan panel and fan keys, the temperature colours, the T-bar steps, the factory reset
// and the panel keys that reach the page.
#include "panelui/gui/pages/page_setting.h"

#include <cstring>
#include <string>

#include "panelui/engine/board_status.h"
#include "panelui/gui/pages/page_timer_setting.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/panel/key_dispatch.h"
#include "panelui/panel/keypad.h"
#include "panelui/panel/panel_screens.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_store.h"
#include "panelui/tests/support/setting_fixture.h"

namespace {

using setting_testing::fakes;
using setting_testing::SettingPageTest;

using SettingPage = SettingPageTest;

// Looks at the object's own flag only: a child without the flag counts as shown even while its
// parent is hidden.
bool shown(lv_obj_t* obj) {
    return !lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN);
}

// Walks the two stages of the menu: focus on an item switches the visible panel, a click enters it
// and moves the focus to the panel's back button. Back returns the focus to the item and leaves
// its panel visible.
TEST_F(SettingPage, LoadShowsLanguageAndFocusSwitchesPanels) {
    open_settings();
    EXPECT_TRUE(page_setting_is_active());
    EXPECT_EQ(page_setting_current_item(), SettingItem::Language);
    EXPECT_TRUE(shown(ui->setting_language_cont));
    EXPECT_FALSE(shown(ui->setting_cloud_cont)) << "the build's cloud panel is hidden again";
    EXPECT_FALSE(shown(ui->setting_reset_cont));
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), ui->setting_language_item_btn);
    EXPECT_FALSE(lv_obj_has_flag(ui->setting_ip_arrow_imgbtn, LV_OBJ_FLAG_CLICKABLE));

    focus(ui->setting_version_item_btn);
    EXPECT_EQ(page_setting_current_item(), SettingItem::Version);
    EXPECT_TRUE(shown(ui->setting_version_cont));
    EXPECT_FALSE(shown(ui->setting_language_cont));
    EXPECT_EQ(text(ui->setting_app_value_label), "V2.39");
    EXPECT_FALSE(page_setting_panel_entered()) << "focus only shows the panel";

    click(ui->setting_version_item_btn);
    EXPECT_TRUE(page_setting_panel_entered());
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), ui->setting_version_back_btn);
    click(ui->setting_version_back_btn);
    EXPECT_FALSE(page_setting_panel_entered());
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), ui->setting_version_item_btn);
    EXPECT_TRUE(shown(ui->setting_version_cont));

    // Leaving the screen forgets the item; the next load starts on Language.
    show(ui->home_scr);
    EXPECT_FALSE(page_setting_is_active());
    EXPECT_EQ(page_setting_current_item(), SettingItem::None);
    open_settings();
    EXPECT_EQ(page_setting_current_item(), SettingItem::Language);
}

// The replies, the address file and the serial must be in place before the page loads and the item
// gets the focus, as the values are fetched then. The second version byte is padded to two digits:
// 3 and 7 give V3.07, 1 and 12 give V1.12.
TEST_F(SettingPage, DeviceInformationFromTheMixerAndTheNetwork) {
    peer.respond_with(106, 1, 3, 7, 0);
    peer.respond_with(106, 3, 1, 12, 0);
    // The file ends in a newline, which must not reach the label.
    root.write("sys/class/net/eth0/address", "02:11:22:33:44:55\n");
    // Exactly 20 characters are copied, without a terminating zero.
    std::memcpy(peer.model().serial, "PD2024ABCDEFGH123456", 20);  // read on load
    open_settings();
    focus(ui->setting_version_item_btn);
    EXPECT_EQ(text(ui->setting_video_value_label), "V3.07");
    EXPECT_EQ(text(ui->setting_mcu_value_label), "V1.12");
    EXPECT_EQ(text(ui->setting_sn_value_label), "PD2024ABCDEFGH123456");
    EXPECT_EQ(text(ui->setting_mac_value_label), "02:11:22:33:44:55");
}

// A mixer that does not answer leaves both versions unread: the panel says so instead of showing
// the unread bytes as a version.
TEST_F(SettingPage, VersionsTheMixerDidNotAnswerAreShownAsNotRead) {
    peer.set_silent(true);
    open_settings();
    focus(ui->setting_version_item_btn);
    EXPECT_EQ(text(ui->setting_video_value_label), kVersionNotRead);
    EXPECT_EQ(text(ui->setting_mcu_value_label), kVersionNotRead);
    // The application's own version does not come from the mixer, so its silence leaves this label
    // alone.
    EXPECT_EQ(text(ui->setting_app_value_label), "V2.39");
}

TEST_F(SettingPage, LanguageButtonsSwitchAndMark) {
    open_settings();
    click(ui->setting_language_item_btn);
    click(ui->setting_chinese_btn);
    // 1 is Chinese and 0 is English. Both radio pictures are checked after a switch, since a mark
    // that stays on beside the new one would be as wrong as a missing one.
    EXPECT_EQ(page_language_get(), 1);
    EXPECT_EQ(lv_img_get_src(ui->setting_chinese_radio_img), &img_radio_on);
    EXPECT_EQ(lv_img_get_src(ui->setting_english_radio_img), &img_radio_off);
    click(ui->setting_english_btn);
    EXPECT_EQ(page_language_get(), 0);
    EXPECT_EQ(lv_img_get_src(ui->setting_english_radio_img), &img_radio_on);
    // A change from elsewhere (the remote, the cloud) moves the marks too.
    page_language_set(1);
    EXPECT_EQ(lv_img_get_src(ui->setting_chinese_radio_img), &img_radio_on);
    EXPECT_EQ(lv_img_get_src(ui->setting_english_radio_img), &img_radio_off);
    // Back to English, so that the test does not end with Chinese selected.
    page_language_set(0);
}

// Online and unbound: one bind request per 90 s countdown, however often the panel is opened.
TEST_F(SettingPage, CloudCountdownRequestsOneCodePerRound) {
    fakes().online = true;
    open_settings();
    focus(ui->setting_cloud_item_btn);
    EXPECT_TRUE(shown(ui->setting_cloud_code_cont));
    EXPECT_FALSE(shown(ui->setting_cloud_offline_cont));
    EXPECT_EQ(fakes().bind_requests, 1);
    hx.run(10);
    EXPECT_EQ(page_setting_countdown_get(), 89) << "the timer runs at once";
    EXPECT_EQ(text(ui->setting_cloud_countdown_label), "89");
    EXPECT_EQ(text(ui->setting_cloud_code_label), "123456");
    focus(ui->setting_ip_item_btn);
    // The panel is drawn again on this focus, but the round is still running, so the code already
    // asked for stays in use.
    focus(ui->setting_cloud_item_btn);
    EXPECT_EQ(fakes().bind_requests, 1) << "a second visit within the round asks nothing";
    hx.run(89000, 100);
    EXPECT_EQ(page_setting_countdown_get(), 0);
    EXPECT_EQ(fakes().bind_requests, 1);
    hx.run(1000, 100);
    EXPECT_EQ(page_setting_countdown_get(), 90);
    EXPECT_EQ(fakes().bind_requests, 2) << "at 90 a new code";
    hx.run(1000, 100);
    EXPECT_EQ(text(ui->setting_cloud_countdown_label), "89");

    // Leaving the screen pauses the timer and clears the countdown.
    show(ui->home_scr);
    EXPECT_FALSE(page_setting_timer_running());
    EXPECT_EQ(page_setting_countdown_get(), 0);
}

// Three states decide the cloud panel: offline, online without a user, and online with a user id,
// which means bound. Only the unbound state asks for a code, so the offline and bound visits leave
// the request counter at 0.
TEST_F(SettingPage, CloudOfflineAndBoundPanels) {
    open_settings();
    focus(ui->setting_cloud_item_btn);
    EXPECT_TRUE(shown(ui->setting_cloud_offline_cont));
    EXPECT_FALSE(shown(ui->setting_cloud_code_cont));
    EXPECT_EQ(text(ui->setting_no_internet_label), "No Internet");
    EXPECT_EQ(fakes().bind_requests, 0);
    click(ui->setting_cloud_item_btn);
    // The group holds just what can be reached in the entered panel, so its size shows which
    // buttons are on offer.
    EXPECT_EQ(lv_group_get_obj_count(lv_group_get_default()), 1u) << "back only";

    fakes().online = true;
    fakes().user_id = 4711;
    // The page picks its cloud panel when the item gets the focus; going to another item and back
    // makes it look at the changed state.
    focus(ui->setting_ip_item_btn);
    focus(ui->setting_cloud_item_btn);
    EXPECT_TRUE(page_setting_cloud_bound_is_shown());
    EXPECT_EQ(text(ui->setting_cloud_account_label), "ZEL cloud account: 4711");
    click(ui->setting_cloud_item_btn);
    EXPECT_EQ(lv_group_get_obj_count(lv_group_get_default()), 3u) << "back, Cancel, Rebind";

    // Rebind: the reset request after 10 ms, the panel again after 50 ms.
    click(ui->setting_cloud_rebind_btn);
    // Rebind starts a fresh round at once, before the reset request has gone out.
    EXPECT_EQ(page_setting_countdown_get(), 90);
    // 9 ms and then 1 ms pin the request to exactly 10 ms; the 40 ms further down complete the 50
    // ms after which the panel is drawn again.
    soft_timers_after(9);
    EXPECT_EQ(fakes().reset_requests, 0);
    soft_timers_after(1);
    EXPECT_EQ(fakes().reset_requests, 1);
    // Plays the part of the completed unbinding. It has to happen before the 50 ms are over,
    // because the panel then drawn chooses by the user id: 0 leads to the code panel and the first
    // bind request of this test.
    fakes().user_id = 0;
    soft_timers_after(40);
    EXPECT_TRUE(shown(ui->setting_cloud_code_cont));
    EXPECT_EQ(fakes().bind_requests, 1);
}

// The key-test mode is on only while the Button Test panel holds the input group.
TEST_F(SettingPage, KeyTestModeOnlyWhileButtonTestHoldsTheGroup) {
    open_settings();
    focus(ui->setting_button_test_item_btn);
    EXPECT_EQ(fakes().key_test, 0) << "focus alone does not start it";
    click(ui->setting_button_test_item_btn);
    EXPECT_EQ(fakes().key_test, 1);
    click(ui->setting_button_test_back_btn);
    EXPECT_EQ(fakes().key_test, 0);

    click(ui->setting_button_test_item_btn);
    // Only the focus event is sent, without a click, so the input group still belongs to the
    // Button Test panel and the mode stays on.
    send(ui->setting_fan_item_btn, LV_EVENT_FOCUSED);
    EXPECT_EQ(fakes().key_test, 1) << "a focus change leaves it on";
    click(ui->setting_fan_item_btn);
    EXPECT_EQ(fakes().key_test, 0) << "entering another panel ends it";

    click(ui->setting_button_test_item_btn);
    show(ui->home_scr);
    EXPECT_EQ(fakes().key_test, 0) << "leaving the screen ends it";
}

// Switching auto off brings up the manual buttons, which move the speed by 10 and clamp it to 0 to
// 100: 50 becomes 60, 95 stops at 100 instead of 105, and 5 stops at 0 instead of -5.
TEST_F(SettingPage, FanPanelAutoAndSteps) {
    peer.respond_with(104, 33, 0, 40, 0);
    // Set before the page opens, because the panel takes its switch and its hidden controls from
    // these preferences.
    user_pref_get()->fan_auto = 1;
    user_pref_get()->fan_speed = 50;
    open_settings();
    focus(ui->setting_fan_item_btn);
    EXPECT_TRUE(lv_obj_has_state(ui->setting_fan_auto_sw, LV_STATE_CHECKED));
    EXPECT_FALSE(shown(ui->setting_fan_plus_imgbtn)) << "manual controls hidden in auto";
    EXPECT_EQ(text(ui->setting_temp_value_label), "40");
    click(ui->setting_fan_auto_btn);
    EXPECT_EQ(fan_auto_get(), 0);
    EXPECT_TRUE(shown(ui->setting_fan_plus_imgbtn));
    click(ui->setting_fan_plus_imgbtn);
    EXPECT_EQ(fan_speed_get(), 60);
    EXPECT_EQ(text(ui->setting_fan_speed_value_label), "60");
    // Written straight into the preferences, so the next click has to start from the stored value
    // and not from one the page remembers.
    user_pref_get()->fan_speed = 95;
    click(ui->setting_fan_plus_imgbtn);
    EXPECT_EQ(fan_speed_get(), 100) << "not above 100";
    user_pref_get()->fan_speed = 5;
    click(ui->setting_fan_minus_imgbtn);
    EXPECT_EQ(fan_speed_get(), 0) << "not below 0";
    // Lets the peer take in the frames sent so far; only the last one is compared, which belongs
    // to the state after the final click, with auto off and speed 0.
    peer.pump();
    const auto sent = peer.received(104, 42);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().frame.d1, 0);
    EXPECT_EQ(sent.back().frame.d2, 0);
}

// A fan key while the home screen shows: SETTINGS on the fan panel, manual control, +-10.
TEST_F(SettingPage, FanKeyFromHomeOpensTheFanPanel) {
    user_pref_get()->fan_auto = 1;
    user_pref_get()->fan_speed = 50;
    show(ui->home_scr);
    page_setting_fan_speed_adjust(1);
    // Gives the screen change time to take effect before the active screen is looked at.
    hx.run(10);
    ASSERT_EQ(lv_scr_act(), ui->setting_scr);
    EXPECT_TRUE(page_setting_fan_panel_is_shown());
    EXPECT_EQ(page_setting_current_item(), SettingItem::Fan);
    EXPECT_EQ(fan_auto_get(), 0);
    EXPECT_EQ(fan_speed_get(), 60);
    EXPECT_FALSE(lv_obj_has_state(ui->setting_fan_auto_sw, LV_STATE_CHECKED));
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), ui->setting_fan_plus_imgbtn);
    // The panel is open now, so this call only steps, 60 to 50, and moves the focus to the minus
    // button.
    page_setting_fan_speed_adjust(0);
    EXPECT_EQ(fan_speed_get(), 50);
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), ui->setting_fan_minus_imgbtn);
    EXPECT_EQ(text(ui->setting_fan_speed_value_label), "50");
}

// The cases sit on both sides of each limit: 64 is the last green value, 65 to 85 share the middle
// colour, and 86 is the first of the top colour. Number and unit must change together.
TEST_F(SettingPage, TemperatureColours) {
    const struct {
        int celsius;
        uint32_t colour;
    } cases[] = {{64, 0xFF00FF39}, {65, 0xFFE4971B}, {84, 0xFFE4971B},
                 {85, 0xFFE4971B}, {86, 0xFFFF6500}, {120, 0xFFFF6500}};
    open_settings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.celsius);
        // The temperature travels in a single byte, so a case cannot go above 255. It is read when
        // the fan item gets the focus, hence the detour over the IP item for each value.
        peer.respond_with(104, 33, 0, static_cast<uint8_t>(c.celsius), 0);
        focus(ui->setting_ip_item_btn);
        focus(ui->setting_fan_item_btn);
        EXPECT_EQ(text(ui->setting_temp_value_label), std::to_string(c.celsius));
        EXPECT_EQ(text_colour(ui->setting_temp_value_label), c.colour);
        EXPECT_EQ(text_colour(ui->setting_temp_unit_label), c.colour);
    }
}

// Without a keypad board the top step cannot read a valid value.
TEST_F(SettingPage, TbarCorrectionSteps) {
    open_settings();
    focus(ui->setting_tbar_item_btn);
    EXPECT_EQ(text(ui->setting_tbar_step1_label), "Step 1 : Push T-Bar to Bottom");
    // The button beside a switch toggles it and runs the step when it ends up checked. The bottom
    // step leaves the result text empty, while the top step reports its outcome there.
    click(ui->setting_tbar_step2_btn);
    EXPECT_TRUE(lv_obj_has_state(ui->setting_tbar_step2_sw, LV_STATE_CHECKED));
    EXPECT_EQ(text(ui->setting_tbar_result_label), "") << "the bottom step only reads";
    click(ui->setting_tbar_step4_btn);
    EXPECT_EQ(text(ui->setting_tbar_result_label), "correction failed!");
    EXPECT_EQ(text_colour(ui->setting_tbar_result_label), 0xFFFF0000u);
    // The second click toggles the switch back off.
    click(ui->setting_tbar_step4_btn);
    EXPECT_FALSE(lv_obj_has_state(ui->setting_tbar_step4_sw, LV_STATE_CHECKED));
    // The switch runs its step only when the click leaves it checked.
    lv_label_set_text(ui->setting_tbar_result_label, "");
    // This click brings the event without toggling the switch, which is still off from the
    // button's second click; the emptied label therefore stays empty.
    click(ui->setting_tbar_step4_sw);
    EXPECT_EQ(text(ui->setting_tbar_result_label), "");
    // Sets by hand the state a real press would leave behind, so that the handler finds the switch
    // checked and runs the step.
    lv_obj_add_state(ui->setting_tbar_step4_sw, LV_STATE_CHECKED);
    click(ui->setting_tbar_step4_sw);
    EXPECT_EQ(text(ui->setting_tbar_result_label), "correction failed!");
}

// Yes swaps the confirmation for the progress view at once and leaves the reset itself to a 10 ms
// timer. The progress runs apart from it on the page timer, which pauses itself after the
// completion text.
TEST_F(SettingPage, FactoryResetAfter10MsAndProgressTo100) {
    open_settings();
    focus(ui->setting_reset_item_btn);
    EXPECT_TRUE(shown(ui->setting_reset_confirm_cont));
    EXPECT_FALSE(shown(ui->setting_reset_progress_cont));
    click(ui->setting_reset_item_btn);
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), ui->setting_reset_yes_btn);
    click(ui->setting_reset_yes_btn);
    EXPECT_FALSE(shown(ui->setting_reset_confirm_cont));
    EXPECT_TRUE(shown(ui->setting_reset_progress_cont));
    EXPECT_EQ(text(ui->setting_reset_status_label), "Resetting...\nDo not touch the devic!");
    EXPECT_EQ(text_colour(ui->setting_reset_status_label), 0xFFFF0000u);
    // Checked on both sides of the limit: nothing after 9 ms, one reset at 10 ms.
    soft_timers_after(9);
    EXPECT_EQ(fakes().factory_resets, 0);
    soft_timers_after(1);
    EXPECT_EQ(fakes().factory_resets, 1);
    hx.run(10);
    // Progress starts at 20 and gains 5 per pass, the first of which comes at once. The remaining
    // 75 take 15 passes of one second, hence the 15000 ms below.
    EXPECT_EQ(page_setting_progress_get(), 25);
    hx.run(15000, 100);
    EXPECT_EQ(page_setting_progress_get(), 100);
    EXPECT_EQ(lv_arc_get_value(ui->setting_reset_arc), 100);
    // Reaching 100 does not yet change the text; the completion message needs further passes of
    // the timer.
    hx.run(2000, 100);
    EXPECT_EQ(text(ui->setting_reset_status_label), "Reset completed!\nPlease restart the device.");
    EXPECT_EQ(text_colour(ui->setting_reset_status_label), 0xFF00FF00u);
    EXPECT_FALSE(page_setting_timer_running()) << "paused once complete";
    // Still one, although the timer went on running until the progress was complete.
    EXPECT_EQ(fakes().factory_resets, 1);
}

// No acts like a back button: the focus returns to the reset item and no reset is requested.
TEST_F(SettingPage, ResetNoReturnsToTheMenu) {
    open_settings();
    focus(ui->setting_reset_item_btn);
    click(ui->setting_reset_item_btn);
    click(ui->setting_reset_no_btn);
    EXPECT_FALSE(page_setting_panel_entered());
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), ui->setting_reset_item_btn);
    EXPECT_EQ(fakes().factory_resets, 0);
}

// The panel keys: UP/DOWN step the time panel's field, MENU leaves the zone list.
TEST_F(SettingPage, PanelKeysReachTheTimePanel) {
    open_settings();
    // The key dispatcher finds out which screen is showing by comparing with these pointers, so
    // they must be set before the first key is sent.
    panel_screens().setting = ui->setting_scr;
    panel_screens().home = ui->home_scr;
    focus(ui->setting_time_item_btn);
    click(ui->setting_time_item_btn);
    ASSERT_TRUE(page_setting_time_panel_is_shown());
    // Selects the field that the UP and DOWN keys will step.
    click(ui->setting_month_btn);
    // Starts at the lower end to show the wrap: key 76 steps down from 1 to 12, and key 75 steps
    // up from 12 to 1 again.
    settings_get()->clock_month = 1;
    EXPECT_TRUE(panel_key_dispatch(PanelKeyEvent{76, KEY_STATE_PRESSED, 1}));
    EXPECT_EQ(settings_get()->clock_month, 12);
    EXPECT_TRUE(panel_key_dispatch(PanelKeyEvent{75, KEY_STATE_PRESSED, 1}));
    EXPECT_EQ(settings_get()->clock_month, 1);

    click(ui->setting_time_zone_btn);
    ASSERT_TRUE(page_setting_detail_is_shown());
    // Moves on in the zone list without confirming, so that a MENU key which stored the selection
    // would show up in the last check.
    click(ui->setting_time_zone_next_imgbtn);
    // MENU is sent as PRESSED_UP, unlike the two step keys above. It closes the zone list alone:
    // the time panel stays, SETTINGS remains the active screen and the focus returns to the button
    // that opened the list.
    EXPECT_TRUE(panel_key_dispatch(PanelKeyEvent{70, KEY_STATE_PRESSED_UP, 1}));
    EXPECT_FALSE(page_setting_detail_is_shown());
    EXPECT_TRUE(page_setting_time_panel_is_shown());
    EXPECT_EQ(lv_scr_act(), ui->setting_scr);
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), ui->setting_time_zone_btn);
    EXPECT_EQ(page_timer_setting_zone_get(), kZoneUtc) << "MENU is a back: nothing stored";
    // panel_screens() hands out shared state that outlives this test; without the clearing it
    // would keep pointers to this test's screens.
    panel_screens() = PanelScreens{};
}

}  // namespace
