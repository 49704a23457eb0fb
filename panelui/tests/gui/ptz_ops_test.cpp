// The PTZ pages' operations that no widget, key or cloud command reaches yet, against a fake VISCA
// camera on loopback: the zoom reset alone, a direction button shown by number, the PTZ screen's
// refresh, and the settings screen's IP refresh, conditional refresh and field clear.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "panelui/gui/pages/page_ptz.h"
#include "panelui/network/camera_channels.h"
#include "panelui/network/camera_control.h"
#include "panelui/network/visca.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/tests/support/fake_visca_camera.h"
#include "panelui/tests/support/page_mixer_fixture.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::FakeViscaCamera;
using testing_support::hex_of;

class PtzOps : public PageMixerTest {
  protected:
    PtzOps() {
        root.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
        if (!visca_local_port()) {
            host::set_port(kViscaPort, testing_support::free_udp_port());
            EXPECT_EQ(visca_udpecho_init(), 1);
            std::atexit(visca_udpecho_shutdown);
        }
        camera_control_test_reset();
        attach(0);
    }
    ~PtzOps() override { camera_control_test_reset(); }
    void attach(int channel) {
        static const uint8_t kLoopback[4] = {127, 0, 0, 1};
        camera_port_set(channel, camera.port());
        camera_ip_set(channel, kLoopback);
        camera_enable_set(channel, 1);
        camera_slot_clear(channel);
        camera_state_get()->current_channel = static_cast<uint8_t>(channel);
        camera_channel_set(channel);
    }
    std::vector<std::string> packets() {
        std::vector<std::string> out;
        for (const auto& p : camera.packets())
            out.push_back(hex_of(p));
        return out;
    }
    // The packets with a command sent again right after itself counted once: a stop whose reply
    // comes later than the VISCA time-out (a loaded machine) is sent again.
    std::vector<std::string> commands() {
        std::vector<std::string> out;
        for (const std::string& p : packets())
            if (out.empty() || out.back() != p) out.push_back(p);
        return out;
    }
    std::string label(lv_obj_t* l) { return lv_label_get_text(l); }
    std::string port_digits() {
        std::string s;
        for (int i = 1; i <= 5; ++i)
            s += label(field("ptz_setting_port_" + std::to_string(i) + "_btn_label"));
        return s;
    }
    void focus(lv_obj_t* obj) { lv_group_focus_obj(obj); }

    testing_support::SandboxRoot root;
    FakeViscaCamera camera;
};

TEST_F(PtzOps, ZoomResetAloneOnlyOnAnEnabledCamera) {
    camera_enable_set(0, 0);
    page_ptz_zoom_reset_event();
    camera_enable_set(0, 1);
    page_ptz_zoom_reset_event();
    ASSERT_TRUE(camera.wait_received(1));
    EXPECT_EQ(commands().front(), "81 01 04 47 00 00 00 00 FF") << "zoom to wide, nothing else";
    for (const std::string& c : commands())
        EXPECT_EQ(c, "81 01 04 47 00 00 00 00 FF");
}

// By number, as the other pages name the directions; no command goes out.
TEST_F(PtzOps, DirectionShownByNumber) {
    show(ui->ptz_scr);
    const struct {
        int number;
        lv_obj_t* ScreenSet::*button;
    } cases[] = {{0, &ScreenSet::ptz_up_imgbtn},
                 {1, &ScreenSet::ptz_left_imgbtn},
                 {2, &ScreenSet::ptz_right_imgbtn},
                 {3, &ScreenSet::ptz_down_imgbtn}};
    for (const auto& c : cases) {
        page_ptz_direction_show(c.number, 1);
        EXPECT_TRUE(lv_obj_has_state(ui->*c.button, LV_STATE_PRESSED)) << c.number;
        page_ptz_direction_show(c.number, 0);
        EXPECT_FALSE(lv_obj_has_state(ui->*c.button, LV_STATE_PRESSED)) << c.number;
    }
    page_ptz_direction_show(4, 1);
    page_ptz_direction_show(-1, 1);
    for (const auto& c : cases)
        EXPECT_FALSE(lv_obj_has_state(ui->*c.button, LV_STATE_PRESSED));
    show(ui->home_scr);
    page_ptz_direction_show(0, 1);
    EXPECT_FALSE(lv_obj_has_state(ui->ptz_up_imgbtn, LV_STATE_PRESSED)) << "only while shown";
    EXPECT_TRUE(camera.packets().empty());
    EXPECT_FALSE(page_ptz_move_running());
}

TEST_F(PtzOps, PtzScreenRefreshShowsAutoFocusAndSpeed) {
    show(ui->ptz_scr);
    camera_focus_mode_store(0, 1);
    camera_speed_store(5);
    page_ptz_refresh();
    EXPECT_TRUE(lv_obj_has_state(ui->ptz_auto_focus_imgbtn, LV_STATE_PRESSED));
    EXPECT_EQ(label(ui->ptz_setting_speed_value_label), "5");
}

// The IP refresh rereads the octets (and their edit buffer) alone; the conditional refresh draws
// only while the settings screen is shown.
TEST_F(PtzOps, SettingsRefreshes) {
    const uint8_t a[4] = {10, 1, 2, 3}, b[4] = {172, 16, 0, 9};
    camera_ip_set(0, a);
    show(ui->ptz_setting_scr);
    camera_ip_set(0, b);
    camera_port_set(0, 4321);
    page_ptz_setting_ip_refresh();
    EXPECT_EQ(label(ui->ptz_setting_ip_1_btn_label), "172");
    EXPECT_EQ(label(ui->ptz_setting_ip_4_btn_label), "9");
    EXPECT_NE(port_digits(), "04321") << "the port is not part of it";
    page_ptz_update_port_ui();
    EXPECT_EQ(port_digits(), "04321");
    camera_port_set(0, 5555);
    page_ptz_setting_refresh_if_shown();
    EXPECT_EQ(port_digits(), "05555");

    show(ui->ptz_scr);
    camera_port_set(0, 1234);
    page_ptz_setting_refresh_if_shown();
    EXPECT_EQ(port_digits(), "05555") << "not drawn while another screen is shown";
}

TEST_F(PtzOps, FocusedFieldClear) {
    show(ui->ptz_setting_scr);
    focus(ui->ptz_setting_ip_2_btn);
    page_ptz_setting_field_adjust(75, 1);
    ASSERT_EQ(page_ptz_setting_focused_field(), 2);
    page_ptz_setting_focused_field_clear();
    EXPECT_EQ(page_ptz_setting_focused_field(), 0);
}

}  // namespace
