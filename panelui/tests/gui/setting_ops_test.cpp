// The SETTINGS page's operations that no widget or key reaches yet: the version read alone, the
// T-bar switches cleared, the page timer's pause, countdown and progress, and the return to the
// menu without a panel.
#include <string>

#include "panelui/gui/pages/page_setting.h"
#include "panelui/mixer/firmware_versions.h"
#include "panelui/tests/support/setting_fixture.h"

namespace {

using setting_testing::fakes;
using setting_testing::SettingPageTest;

using SettingOps = SettingPageTest;

// Versions not read yet (the mixer restarted with another firmware) are asked for again and kept,
// but only shown when the panel is drawn again.
TEST_F(SettingOps, VersionsReadAlone) {
    peer.respond_with(106, 1, 3, 7, 0);
    peer.respond_with(106, 3, 1, 12, 0);
    open_settings();
    focus(ui->setting_version_item_btn);
    EXPECT_EQ(text(ui->setting_video_value_label), "V3.07");
    firmware_versions_reset();
    peer.respond_with(106, 1, 4, 8, 0);
    peer.respond_with(106, 3, 2, 1, 0);
    page_setting_versions_read();
    EXPECT_EQ(page_setting_video_version()[0], 4);
    EXPECT_EQ(page_setting_video_version()[1], 8);
    EXPECT_EQ(page_setting_mcu_version()[0], 2);
    EXPECT_EQ(page_setting_mcu_version()[1], 1);
    EXPECT_EQ(text(ui->setting_video_value_label), "V3.07") << "nothing drawn";
    page_setting_device_info_show();
    EXPECT_EQ(text(ui->setting_video_value_label), "V4.08");
    EXPECT_EQ(text(ui->setting_mcu_value_label), "V2.01");
}

// Clearing the switches runs no correction step: the result stays as it was.
TEST_F(SettingOps, TbarSwitchesClearRunsNoStep) {
    open_settings();
    focus(ui->setting_tbar_item_btn);
    click(ui->setting_tbar_step4_btn);
    ASSERT_EQ(text(ui->setting_tbar_result_label), "correction failed!");
    lv_obj_add_state(ui->setting_tbar_step2_sw, LV_STATE_CHECKED);
    page_setting_tbar_switches_clear();
    EXPECT_FALSE(lv_obj_has_state(ui->setting_tbar_step2_sw, LV_STATE_CHECKED));
    EXPECT_FALSE(lv_obj_has_state(ui->setting_tbar_step4_sw, LV_STATE_CHECKED));
    EXPECT_EQ(text(ui->setting_tbar_result_label), "correction failed!");
}

TEST_F(SettingOps, TimerCountdownAndProgress) {
    open_settings();
    EXPECT_FALSE(page_setting_timer_paused()) << "not created yet";
    page_setting_countdown_start();
    EXPECT_EQ(page_setting_countdown_get(), 90);
    hx.run(10);
    EXPECT_EQ(page_setting_countdown_get(), 89) << "the first pass runs at once";
    page_setting_timer_pause();
    EXPECT_TRUE(page_setting_timer_paused());
    hx.run(3000, 100);
    EXPECT_EQ(page_setting_countdown_get(), 89) << "paused";

    page_setting_progress_start();
    EXPECT_FALSE(page_setting_timer_paused());
    EXPECT_EQ(page_setting_progress_get(), 20);
    EXPECT_EQ(lv_arc_get_value(ui->setting_reset_arc), 20);
    page_setting_countdown_progress_clear();
    EXPECT_EQ(page_setting_countdown_get(), 0);
    EXPECT_EQ(page_setting_progress_get(), 0);
    EXPECT_EQ(fakes().factory_resets, 0) << "the progress alone resets nothing";
}

// Unlike the panels' back buttons, the plain return leaves the key-test mode and the panel as
// they are.
TEST_F(SettingOps, MenuReturnWithoutPanel) {
    open_settings();
    focus(ui->setting_button_test_item_btn);
    click(ui->setting_button_test_item_btn);
    ASSERT_EQ(fakes().key_test, 1);
    page_setting_menu_return();
    EXPECT_FALSE(page_setting_panel_entered());
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), ui->setting_button_test_item_btn);
    EXPECT_FALSE(lv_obj_has_flag(ui->setting_button_test_cont, LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(fakes().key_test, 1);
    EXPECT_EQ(page_setting_current_item(), SettingItem::ButtonTest);
}

}  // namespace
