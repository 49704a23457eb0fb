// The IP Setting panel with its real screen: octet selection and stepping, DHCP, Save, the 500 ms
// apply through the recorded network commands, the refresh from UserPref, the QR code and the
// apply of a change still pending when the panel is left; and the operations nothing calls yet
// (selection clear, DHCP flag in memory, the network lock by hand).
#include "panelui/gui/pages/page_ip_setting.h"

#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "common/time_util.h"
#include "panelui/gui/pages/page_setting.h"
#include "panelui/gui/port/encoder_input.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_store.h"
#include "panelui/tests/support/setting_fixture.h"
#include "platform/command_runner.h"
#include "platform/lvgl/testkit/png_io.h"

namespace {

using setting_testing::SettingPageTest;

class IpSettingPage : public SettingPageTest {
  protected:
    IpSettingPage() {
        UserPref* p = user_pref_get();
        p->dhcp = 0;
        const uint8_t ip[4] = {192, 168, 1, 254};
        const uint8_t gw[4] = {192, 168, 1, 1};
        const uint8_t mask[4] = {255, 255, 255, 0};
        std::memcpy(p->ip, ip, 4);
        std::memcpy(p->gateway, gw, 4);
        std::memcpy(p->netmask, mask, 4);
        carrier(true);
        open_settings();
        focus(ui->setting_ip_item_btn);
        click(ui->setting_ip_item_btn);
        hx.run(10);
        host::clear_recorded();
    }
    std::string octet_text(lv_obj_t* label) { return lv_label_get_text(label); }
    // Static applies bring the interface down once each; DHCP applies start the client once.
    static int static_applies() { return recorded("ifconfig eth0 down"); }
    static int dhcp_applies() { return recorded("udhcpc -i eth0 &"); }
};

TEST_F(IpSettingPage, ShowsTheStoredAddresses) {
    EXPECT_TRUE(page_setting_ip_panel_is_shown());
    EXPECT_EQ(octet_text(ui->setting_ip_4_btn_label), "254");
    EXPECT_EQ(octet_text(ui->setting_gw_4_btn_label), "1");
    EXPECT_EQ(octet_text(ui->setting_mask_1_btn_label), "255");
    EXPECT_FALSE(lv_obj_has_state(ui->setting_dhcp_sw, LV_STATE_CHECKED));
    EXPECT_EQ(page_ip_setting_qr_text(), "http://192.168.1.254");
    EXPECT_EQ(lv_group_get_obj_count(lv_group_get_default()), 15u);
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), ui->setting_dhcp_btn);
    EXPECT_EQ(static_applies(), 0) << "showing applies nothing";
}

TEST_F(IpSettingPage, OctetSelectionAndWrap) {
    click(ui->setting_ip_4_btn);
    EXPECT_EQ(page_ip_setting_selected_octet(), 4);
    page_ip_setting_octet_step(78, 3);
    EXPECT_EQ(page_ip_setting_octets()[3], 1) << "254 + 3 wraps to 1";
    EXPECT_EQ(octet_text(ui->setting_ip_4_btn_label), "1");
    page_ip_setting_octet_step(77, 3);
    EXPECT_EQ(octet_text(ui->setting_ip_4_btn_label), "254");
    click(ui->setting_ip_4_btn);
    EXPECT_EQ(page_ip_setting_selected_octet(), 0) << "clicking the selection again clears it";
    page_ip_setting_octet_step(78, 1);
    EXPECT_EQ(page_ip_setting_octets()[3], 254) << "no selection: nothing moves";

    const struct {
        lv_obj_t* ScreenSet::*button;
        int index;
    } rows[] = {{&ScreenSet::setting_ip_1_btn, 1},
                {&ScreenSet::setting_gw_1_btn, 5},
                {&ScreenSet::setting_gw_4_btn, 8},
                {&ScreenSet::setting_mask_1_btn, 9},
                {&ScreenSet::setting_mask_4_btn, 12}};
    for (const auto& r : rows) {
        click(ui->*r.button);
        EXPECT_EQ(page_ip_setting_selected_octet(), r.index);
    }
    EXPECT_EQ(static_applies(), 0) << "editing alone applies nothing";
}

// The byte the encoder changes is marked on screen: its box turns green, focused or not, and only
// while it is selected.
TEST_F(IpSettingPage, TheSelectedByteIsMarked) {
    auto green = [](lv_obj_t* box) {
        return (lv_obj_get_style_bg_color(box, LV_PART_MAIN).full & 0xFFFFFF) == 0x2FDA64u;
    };
    std::vector<lv_obj_t*> boxes = {
        ui->setting_ip_1_btn,   ui->setting_ip_2_btn,   ui->setting_ip_3_btn,
        ui->setting_ip_4_btn,   ui->setting_gw_1_btn,   ui->setting_gw_2_btn,
        ui->setting_gw_3_btn,   ui->setting_gw_4_btn,   ui->setting_mask_1_btn,
        ui->setting_mask_2_btn, ui->setting_mask_3_btn, ui->setting_mask_4_btn};
    auto marked = [&] {
        std::vector<int> out;
        for (size_t i = 0; i < boxes.size(); ++i)
            if (green(boxes[i])) out.push_back(static_cast<int>(i) + 1);
        return out;
    };
    EXPECT_EQ(marked(), std::vector<int>{});
    lv_group_focus_obj(ui->setting_ip_4_btn);
    click(ui->setting_ip_4_btn);
    EXPECT_EQ(marked(), std::vector<int>{4});
    click(ui->setting_gw_2_btn);
    EXPECT_EQ(marked(), std::vector<int>{6});
    click(ui->setting_gw_2_btn);
    EXPECT_EQ(marked(), std::vector<int>{}) << "the second click ends the selection";
    click(ui->setting_mask_3_btn);
    click(ui->setting_dhcp_btn);
    EXPECT_EQ(marked(), std::vector<int>{}) << "DHCP on: nothing to edit";
    click(ui->setting_dhcp_btn);
    click(ui->setting_ip_1_btn);
    focus(ui->setting_time_item_btn);
    EXPECT_EQ(marked(), std::vector<int>{}) << "another panel ends the selection";
}

// While an octet is selected the encoder's turns step it, each at once; with DHCP on nothing is
// selected and the turns move the focus.
TEST_F(IpSettingPage, EncoderStepsTheSelectedOctetAndDhcpSelectsNothing) {
    set_test_clock([] { return static_cast<uint64_t>(5000000); });
    encoder_reader_reset();
    click(ui->setting_ip_3_btn);
    for (uint32_t step : {4u, 1u}) {
        {
            std::lock_guard<std::mutex> lock(gui_mutex());
            encoder_pending_clear();
            encoder_pending_set(PendingEncoderEvent{78, 2, step});
        }
        lv_indev_data_t d{};
        encoder_read(nullptr, &d);
        EXPECT_EQ(d.enc_diff, 0);
    }
    EXPECT_EQ(page_ip_setting_octets()[2], 6);
    set_test_clock(nullptr);

    click(ui->setting_ip_3_btn);
    click(ui->setting_dhcp_btn);
    EXPECT_TRUE(lv_obj_has_state(ui->setting_dhcp_sw, LV_STATE_CHECKED));
    click(ui->setting_ip_2_btn);
    EXPECT_EQ(page_ip_setting_selected_octet(), 0);
}

TEST_F(IpSettingPage, TwoDhcpTogglesWithin500MsApplyOnce) {
    click(ui->setting_dhcp_btn);
    EXPECT_EQ(user_pref_get()->dhcp, 1);
    hx.run(200, 10);
    click(ui->setting_dhcp_btn);
    EXPECT_EQ(user_pref_get()->dhcp, 0);
    hx.run(1500, 10);
    EXPECT_EQ(static_applies(), 1);
    EXPECT_EQ(dhcp_applies(), 0);
    // The switch sets the flag to its own state.
    lv_obj_add_state(ui->setting_dhcp_sw, LV_STATE_CHECKED);
    click(ui->setting_dhcp_sw);
    hx.run(600, 10);
    EXPECT_EQ(user_pref_get()->dhcp, 1);
    EXPECT_EQ(dhcp_applies(), 1);
}

// No carrier: saved, not applied; the labels come back from UserPref 3 s later (5 s with DHCP).
TEST_F(IpSettingPage, WithoutCarrierSavedNotAppliedAndRefreshedLater) {
    carrier(false);
    click(ui->setting_ip_4_btn);
    page_ip_setting_octet_step(77, 4);  // 250
    click(ui->setting_ip_save_btn);
    EXPECT_EQ(user_pref_get()->ip[3], 250);
    const std::string saved = root.read("run/media/udisk-mmcblk0p1/sddata/varivaUserPref.sav");
    ASSERT_EQ(saved.size(), 48u);
    EXPECT_EQ(static_cast<uint8_t>(saved[16]), 250) << "address byte 4 at 16";
    EXPECT_EQ(page_ip_setting_qr_text(), "http://192.168.1.250");
    hx.run(600, 10);
    EXPECT_EQ(static_applies(), 0);
    EXPECT_FALSE(page_ip_setting_changed());

    ASSERT_EQ(page_ip_setting_selected_octet(), 4);
    page_ip_setting_octet_step(78, 1);
    EXPECT_EQ(octet_text(ui->setting_ip_4_btn_label), "251") << "edited, not saved";
    soft_timers_after(2990);
    EXPECT_EQ(octet_text(ui->setting_ip_4_btn_label), "251");
    soft_timers_after(10);
    EXPECT_EQ(octet_text(ui->setting_ip_4_btn_label), "250") << "3 s: back from UserPref";

    click(ui->setting_dhcp_btn);
    hx.run(600, 10);
    EXPECT_EQ(dhcp_applies(), 0);
    user_pref_get()->ip[3] = 7;
    soft_timers_after(4990);
    EXPECT_EQ(octet_text(ui->setting_ip_4_btn_label), "250");
    soft_timers_after(10);
    EXPECT_EQ(octet_text(ui->setting_ip_4_btn_label), "7") << "5 s with DHCP";
}

// Leaving the panel before the timer's pass applies the change at once.
TEST_F(IpSettingPage, LeavingAppliesAPendingChange) {
    click(ui->setting_dhcp_btn);
    EXPECT_EQ(dhcp_applies(), 0);
    click(ui->setting_ip_back_btn);
    EXPECT_EQ(dhcp_applies(), 0) << "back to the menu keeps the panel shown";
    focus(ui->setting_time_item_btn);
    EXPECT_EQ(dhcp_applies(), 1);
    hx.run(1000, 10);
    EXPECT_EQ(dhcp_applies(), 1) << "applied once";

    focus(ui->setting_ip_item_btn);
    click(ui->setting_ip_item_btn);
    click(ui->setting_dhcp_btn);
    show(ui->home_scr);
    EXPECT_EQ(static_applies(), 1) << "leaving the screen applies too";
}

// The QR code reads back as the device's web address from a snapshot of the whole screen, as a
// phone reads it from the display: its light margin is drawn with it.
TEST_F(IpSettingPage, QrCodeReadsTheAddress) {
    if (system("command -v zbarimg > /dev/null 2>&1") != 0) GTEST_SKIP() << "zbarimg missing";
    hx.run(50);
    const lv_area_t a = area(ui->setting_ip_qrcode);
    ASSERT_GT(a.x2, a.x1);
    const std::string png = root.path() + "/screen.png";
    ASSERT_TRUE(hx.save_png(png));
    FILE* p = popen(("zbarimg -q --raw " + png + " 2>/dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[128] = {};
    const size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    std::string got(buf, n);
    while (!got.empty() && (got.back() == '\n' || got.back() == '\r'))
        got.pop_back();
    EXPECT_EQ(got, "http://192.168.1.254");
}

// Operations no widget reaches yet: the selection cleared, the DHCP flag set in memory, the
// network lock by hand.
TEST_F(IpSettingPage, SelectionClearStopsTheSteps) {
    click(ui->setting_ip_4_btn);
    ASSERT_EQ(page_ip_setting_selected_octet(), 4);
    page_ip_setting_selection_clear();
    EXPECT_EQ(page_ip_setting_selected_octet(), 0);
    page_ip_setting_octet_step(78, 1);
    EXPECT_EQ(page_ip_setting_octets()[3], 254);
}

// Only the flag changes: nothing saved, nothing applied, but octet clicks now select nothing.
TEST_F(IpSettingPage, DhcpFlagSetInMemoryOnly) {
    page_ip_setting_dhcp_flag_set(5);
    EXPECT_EQ(user_pref_get()->dhcp, 1);
    EXPECT_FALSE(root.exists("run/media/udisk-mmcblk0p1/sddata/varivaUserPref.sav"));
    hx.run(1000, 50);
    EXPECT_EQ(recorded("udhcpc"), 0);
    EXPECT_EQ(recorded("ifconfig"), 0);
    click(ui->setting_ip_2_btn);
    EXPECT_EQ(page_ip_setting_selected_octet(), 0);
    page_ip_setting_dhcp_flag_set(0);
    EXPECT_EQ(user_pref_get()->dhcp, 0);
}

TEST_F(IpSettingPage, NetLockExcludesOtherThreads) {
    auto other_gets_it = [] {
        return std::async(std::launch::async,
                          [] {
                              std::unique_lock<std::mutex> lock(page_ip_setting_net_mutex(),
                                                                std::try_to_lock);
                              return lock.owns_lock();
                          })
            .get();
    };
    page_ip_setting_net_lock();
    EXPECT_FALSE(other_gets_it());
    page_ip_setting_net_unlock();
    EXPECT_TRUE(other_gets_it());
}

}  // namespace
