// The PTZ pages against a fake VISCA camera on loopback: press and release order, a disabled
// channel staying silent, the speed steps, and the settings screen's fields with their mends
// (a port above 65535 refused, channels 0-4 only, the edit buffers following the channel), and the
// operations nothing calls yet (zoom reset, directions by number, the refreshes, the field clear).
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "panelui/app/module_hooks.h"
#include "panelui/gui/pages/page_ptz.h"
#include "panelui/network/camera_channels.h"
#include "panelui/network/camera_control.h"
#include "panelui/network/camera_jobs.h"
#include "panelui/network/visca.h"
#include "panelui/panel/keypad.h"
#include "panelui/panel/panel_screens.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/tests/support/fake_visca_camera.h"
#include "panelui/tests/support/page_mixer_fixture.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::FakeViscaCamera;
using testing_support::hex_of;

class PtzPage : public PageMixerTest {
  protected:
    PtzPage() {
        root.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
        if (!visca_local_port()) {
            host::set_port(kViscaPort, testing_support::free_udp_port());
            EXPECT_EQ(visca_udpecho_init(), 1);
            std::atexit(visca_udpecho_shutdown);
        }
        camera_control_test_reset();
        attach(0);
    }
    ~PtzPage() override { camera_control_test_reset(); }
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

const char kPageUp[] = "81 01 06 01 0D 0D 03 01 FF";
const char kPageRight[] = "81 01 06 01 0D 0D 02 03 FF";
const char kPageStop[] = "81 01 06 01 01 01 03 03 FF";
const char kPageZoomWideEnd[] = "81 01 04 47 00 00 00 00 FF";

TEST_F(PtzPage, PressingRightWhileUpIsHeldStopsFirst) {
    show(ui->ptz_scr);
    page_ptz_up_event();
    EXPECT_TRUE(lv_obj_has_state(ui->ptz_up_imgbtn, LV_STATE_PRESSED));
    page_ptz_right_event();
    page_ptz_up_pressup_event();
    ASSERT_TRUE(testing_support::wait_until([&] { return commands().size() >= 4; }));
    EXPECT_EQ(commands(), (std::vector<std::string>{kPageUp, kPageStop, kPageRight, kPageStop}));
    EXPECT_FALSE(page_ptz_move_running());
    EXPECT_FALSE(lv_obj_has_state(ui->ptz_up_imgbtn, LV_STATE_PRESSED));
}

TEST_F(PtzPage, HoldingTheRightArrowMovesUntilRelease) {
    show(ui->ptz_scr);
    const lv_area_t a = area(ui->ptz_right_imgbtn);
    hx.press(static_cast<lv_coord_t>((a.x1 + a.x2) / 2),
             static_cast<lv_coord_t>((a.y1 + a.y2) / 2));
    hx.run(300);
    ASSERT_TRUE(camera.wait_received(1));
    EXPECT_EQ(packets(), (std::vector<std::string>{kPageRight}));
    hx.release();
    hx.run(100);
    ASSERT_TRUE(testing_support::wait_until([&] { return commands().size() >= 2; }));
    EXPECT_EQ(commands(), (std::vector<std::string>{kPageRight, kPageStop}));
}

TEST_F(PtzPage, DisabledChannelSendsNothing) {
    camera_enable_set(0, 0);
    show(ui->ptz_scr);
    page_ptz_up_event();
    EXPECT_FALSE(lv_obj_has_state(ui->ptz_up_imgbtn, LV_STATE_PRESSED));
    page_ptz_up_pressup_event();
    page_ptz_zoom_tele_event();
    page_ptz_zoom_tele_pressup_event();
    page_ptz_focus_far_event();
    page_ptz_focus_far_pressup_event();
    page_ptz_reset_event();
    page_ptz_auto_focus_toggle();
    EXPECT_EQ(camera_state_get()->focus_mode[0], 1);
    // Then one command on the enabled channel: the only datagram the camera sees.
    camera_enable_set(0, 1);
    page_ptz_zoom_wide_event();
    ASSERT_TRUE(camera.wait_received(1));
    EXPECT_EQ(packets(), (std::vector<std::string>{"81 01 04 07 36 FF"}));
}

// Which camera an action reaches, with a second camera on channel 1: the page drives the camera
// it shows whatever moved the active channel between its actions (a settings write to the other
// camera, a preset recalled on it); a command that names a camera drives that one alone, and
// nothing when it is not enabled, without taking the page over.
TEST_F(PtzPage, ActionsReachTheirOwnCameraOnly) {
    static const uint8_t kLoopback[4] = {127, 0, 0, 1};
    FakeViscaCamera other;
    ASSERT_TRUE(other.ok());
    camera_port_set(1, other.port());
    camera_ip_set(1, kLoopback);
    const std::string kTele = "81 01 04 07 26 FF";  // zoom in at speed 13
    const std::string kFence = "81 01 04 07 36 FF";
    auto teles = [&](FakeViscaCamera& c) {
        int n = 0;
        for (const auto& p : c.packets())
            n += hex_of(p) == kTele;
        return n;
    };
    struct Case {
        const char* what;
        int page_on, other_on;  // the enable flags of channels 0 and 1
        void (*between)();
        int named;         // the camera a command names, -1 the page's own
        int mine, theirs;  // zoom-ins each camera gets
    } cases[] = {
        {"settings write to a disabled camera", 1, 0, [] { camera_ip_set(1, kLoopback); }, -1, 1,
         0},
        {"settings write to an enabled camera", 1, 1,
         [] { camera_port_set(1, static_cast<uint16_t>(camera_port_get(1))); }, -1, 1, 0},
        {"preset recalled on the other camera", 1, 1, [] { camera_preset_recall(1, 2); }, -1, 1, 0},
        {"the page's camera disabled", 0, 1, [] { camera_ip_set(1, kLoopback); }, -1, 0, 0},
        {"a command names the disabled camera", 1, 0, [] {}, 1, 0, 0},
        {"a command names the enabled camera", 1, 1, [] {}, 1, 0, 1},
        {"a command names it while the page's is disabled", 0, 1, [] {}, 1, 0, 1},
    };
    show(ui->ptz_scr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera.clear_received();
        other.clear_received();
        camera_enable_set(0, c.page_on);
        camera_enable_set(1, c.other_on);
        c.between();
        {
            PtzNamedCamera named(c.named);
            page_ptz_zoom_tele_event();
        }
        EXPECT_EQ(camera_state_get()->current_channel, 0) << "the page's camera stays";
        // A zoom-out to each camera behind it: what the zoom-in sent has arrived by then.
        camera_enable_set(0, 1);
        camera_enable_set(1, 1);
        for (int ch : {0, 1}) {
            PtzNamedCamera named(ch);
            page_ptz_zoom_wide_event();
            page_ptz_zoom_wide_pressup_event();  // the next case's zoom-out is a new one
        }
        auto fenced = [&](FakeViscaCamera& cam) {
            for (const auto& p : cam.packets())
                if (hex_of(p) == kFence) return true;
            return false;
        };
        ASSERT_TRUE(testing_support::wait_until([&] { return fenced(camera) && fenced(other); }));
        EXPECT_EQ(teles(camera), c.mine);
        EXPECT_EQ(teles(other), c.theirs);
    }
}

// Every motion the page starts (pan-tilt, zoom, focus), held (its press repeated, as a held key
// and a PC's repeat status do), and every way the move ends before its release (the camera
// disabled, its address or port changed, the page's camera switched, the PTZ screen left, the
// panel's keys taken by key test, the keypad lock or the firmware update screen, the cameras
// reset): the camera that moved
// gets its move once and its stop once, at once and at the address it moved at, and the release
// sends nothing to any camera.
TEST_F(PtzPage, AHeldMoveStopsOnceWhateverEndsIt) {
    panel_screens_link();
    static const uint8_t kLoopback[4] = {127, 0, 0, 1};
    static const uint8_t kElsewhere[4] = {127, 0, 0, 2};
    FakeViscaCamera other;
    ASSERT_TRUE(other.ok());
    static uint16_t other_port;
    other_port = other.port();
    struct Motion {
        const char* what;
        void (*press)();
        void (*release)();
        std::string move, stop;
    } motions[] = {
        {"pan-tilt", page_ptz_right_event, page_ptz_right_pressup_event, kPageRight, kPageStop},
        {"zoom", page_ptz_zoom_tele_event, page_ptz_zoom_tele_pressup_event, "81 01 04 07 26 FF",
         "81 01 04 07 00 FF"},
        {"focus", page_ptz_focus_far_event, page_ptz_focus_far_pressup_event, "81 01 04 08 26 FF",
         "81 01 04 08 00 FF"},
    };
    struct Way {
        const char* what;
        void (*end)();
        // The screen the move starts on: a key held with a home window selected drives the
        // page's camera as well, and a screen loaded from there does not leave the PTZ screen.
        lv_obj_t* ScreenSet::*shown = &ScreenSet::ptz_scr;
    } ways[] = {
        {"released", [] {}},
        {"disabled", [] { camera_enable_set(0, 0); }},
        {"port changed", [] { camera_port_set(0, other_port); }},
        {"address changed", [] { camera_ip_set(0, kElsewhere); }},
        {"the page's camera switched", [] { camera_current_channel_store(1); }},
        {"the PTZ screen left", [] { lv_disp_load_scr(g_screen_set.home_scr); }},
        {"key test switched on", [] { key_test_mode_set(true); }},
        {"the keypad locked", [] { keypad_lock_set(true); }},
        // The keypad task sees the screen that takes the keys on its next pass.
        {"the firmware update screen shown",
         [] {
             lv_disp_load_scr(g_screen_set.update_scr);
             task_process_keypad();
         },
         &ScreenSet::home_scr},
        {"the cameras reset", camera_control_reset},
    };
    for (const Motion& m : motions) {
        for (const Way& w : ways) {
            SCOPED_TRACE(std::string(m.what) + ", " + w.what);
            keypad_state_reset();
            attach(0);
            camera_ip_set(0, kLoopback);
            camera_enable_set(1, 0);
            show(ui->*w.shown);
            // What the last case sent has arrived once a zoom to wide behind it has (a late
            // stop's last try would count here otherwise).
            page_ptz_zoom_reset_event();
            ASSERT_TRUE(testing_support::wait_until(
                [&] { return !packets().empty() && packets().back() == kPageZoomWideEnd; }));
            camera.clear_received();
            other.clear_received();
            m.press();
            for (int repeat = 0; repeat < 5; ++repeat)
                m.press();
            w.end();
            EXPECT_EQ(page_ptz_page_moving(), &w == &ways[0]) << "only a release is still to come";
            m.release();
            ASSERT_TRUE(camera_jobs_wait_idle(30000));
            // The zoom to wide may be tried again late (its reply came after the wait).
            auto sent = [&] {
                std::vector<std::string> out = commands();
                out.erase(std::remove(out.begin(), out.end(), kPageZoomWideEnd), out.end());
                return out;
            };
            EXPECT_TRUE(testing_support::wait_until([&] { return sent().size() >= 2; }));
            EXPECT_EQ(sent(), (std::vector<std::string>{m.move, m.stop}));
            EXPECT_EQ(other.packets().size(), 0u) << "the release reached another camera";
            EXPECT_FALSE(page_ptz_page_moving());
        }
    }
    keypad_state_reset();
    panel_screens() = PanelScreens{};
}

// The PC's statuses for a held key (pressed, then repeat, long pressed, long-pressed repeat) on
// the camera a command names: one move, and one stop on its release.
TEST_F(PtzPage, ACommandsRepeatsMoveTheNamedCameraOnce) {
    show(ui->ptz_scr);
    {
        PtzNamedCamera named(0);
        for (int status = 0; status < 4; ++status)
            page_ptz_up_left_event();
        page_ptz_up_right_pressup_event();
    }
    ASSERT_TRUE(testing_support::wait_until([&] { return commands().size() >= 2; }));
    EXPECT_EQ(commands(), (std::vector<std::string>{"81 01 06 01 0D 0D 01 01 FF", kPageStop}));
}

TEST_F(PtzPage, SpeedButtonCyclesOddSpeedsAndEndsEvenOnesAtOne) {
    struct Case {
        int from, to;
    } cases[] = {{15, 17}, {17, 1}, {16, 1}, {1, 3}, {13, 15}};
    show(ui->ptz_scr);
    for (const Case& c : cases) {
        camera_state_get()->ptz_speed = static_cast<uint8_t>(c.from);
        tap_on(ui->ptz_speed_imgbtn);
        EXPECT_EQ(camera_state_get()->ptz_speed, c.to) << c.from;
    }
    EXPECT_TRUE(page_ptz_setting_changed());
}

TEST_F(PtzPage, SettingsSpeedStepsAtTheEnds) {
    struct Case {
        int from;
        bool up;
        int to;
    } cases[] = {{1, false, 1},  {18, false, 17}, {0, false, 17},  {200, false, 17},
                 {16, true, 17}, {17, true, 17},  {254, true, 17}, {255, true, 1}};
    show(ui->ptz_setting_scr);
    for (const Case& c : cases) {
        camera_state_get()->ptz_speed = static_cast<uint8_t>(c.from);
        c.up ? page_ptz_setting_speed_up() : page_ptz_setting_speed_down();
        EXPECT_EQ(camera_state_get()->ptz_speed, c.to) << c.from << (c.up ? " up" : " down");
    }
    EXPECT_EQ(label(ui->ptz_setting_speed_value_label), "1");
}

TEST_F(PtzPage, OctetWrapsAndIsApplied) {
    const uint8_t ip[4] = {192, 168, 5, 255};
    camera_ip_set(0, ip);
    show(ui->ptz_setting_scr);
    EXPECT_EQ(label(ui->ptz_setting_ip_4_btn_label), "255");
    focus(ui->ptz_setting_ip_4_btn);
    page_ptz_setting_field_adjust(75, 1);
    EXPECT_EQ(page_ptz_setting_focused_field(), 4);
    EXPECT_EQ(label(ui->ptz_setting_ip_4_btn_label), "0");
    uint8_t got[4];
    camera_ip_get(0, got);
    EXPECT_EQ(got[3], 0);
    EXPECT_EQ(got[0], 192);
    page_ptz_setting_field_adjust(76, 10);
    camera_ip_get(0, got);
    EXPECT_EQ(got[3], 246);
}

TEST_F(PtzPage, PortAbove65535IsRefused) {
    camera_port_set(0, 65535);
    show(ui->ptz_setting_scr);
    EXPECT_EQ(port_digits(), "65535");
    focus(ui->ptz_setting_port_5_btn);
    page_ptz_setting_field_adjust(75, 1);  // 65536
    EXPECT_EQ(camera_port_get(0), 65535) << "the stored port stays";
    EXPECT_EQ(port_digits(), "65535") << "and shows again";
    focus(ui->ptz_setting_port_4_btn);
    page_ptz_setting_field_adjust(76, 1);  // 65525
    EXPECT_EQ(camera_port_get(0), 65525);
    EXPECT_EQ(port_digits(), "65525");
}

TEST_F(PtzPage, ChannelFiveHasNoAddressAndOnlyChannelsZeroToFourOpen) {
    show(ui->home_scr);
    page_ptz_setting_open_channel(4);
    hx.run(20);
    ASSERT_EQ(lv_scr_act(), ui->ptz_setting_scr);
    EXPECT_EQ(camera_state_get()->current_channel, 4);
    EXPECT_EQ(label(ui->ptz_setting_in_value_label), "5");
    EXPECT_EQ(port_digits(), "00000");
    page_ptz_setting_enable_toggle();
    EXPECT_EQ(camera_enable_get(4), 0) << "the enable button does nothing on channel 5";
    page_ptz_setting_open_channel(5);
    EXPECT_EQ(camera_state_get()->current_channel, 4) << "there is no sixth channel";
    page_ptz_setting_channel_next();
    EXPECT_EQ(camera_state_get()->current_channel, 4);
    page_ptz_setting_channel_prev();
    EXPECT_EQ(camera_state_get()->current_channel, 3);
}

TEST_F(PtzPage, EditBuffersFollowTheChannel) {
    const uint8_t a[4] = {10, 0, 0, 1}, b[4] = {10, 0, 0, 2};
    camera_ip_set(0, a);
    camera_port_set(0, 1111);
    camera_ip_set(1, b);
    camera_port_set(1, 2222);
    camera_state_get()->current_channel = 0;
    show(ui->ptz_setting_scr);
    focus(ui->ptz_setting_ip_1_btn);
    page_ptz_setting_field_adjust(75, 1);  // channel 0: 11.0.0.1, and the changed flag is set
    page_ptz_setting_channel_next();
    EXPECT_EQ(label(ui->ptz_setting_ip_4_btn_label), "2");
    EXPECT_EQ(port_digits(), "02222");
    focus(ui->ptz_setting_back_btn);
    page_ptz_setting_field_adjust(75, 1);  // no field: the buffers go to channel 1 as they are
    uint8_t got[4];
    camera_ip_get(1, got);
    EXPECT_EQ(got[0], 10);
    EXPECT_EQ(got[3], 2);
    EXPECT_EQ(camera_port_get(1), 2222);
    camera_ip_get(0, got);
    EXPECT_EQ(got[0], 11);
    EXPECT_EQ(camera_port_get(0), 1111);
}

// Operations no widget, key or cloud command reaches yet.
TEST_F(PtzPage, ZoomResetAloneOnlyOnAnEnabledCamera) {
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
TEST_F(PtzPage, DirectionShownByNumber) {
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

TEST_F(PtzPage, PtzScreenRefreshShowsAutoFocusAndSpeed) {
    show(ui->ptz_scr);
    camera_focus_mode_store(0, 1);
    camera_speed_store(5);
    page_ptz_refresh();
    EXPECT_TRUE(lv_obj_has_state(ui->ptz_auto_focus_imgbtn, LV_STATE_PRESSED));
    EXPECT_EQ(label(ui->ptz_setting_speed_value_label), "5");
}

// The IP refresh rereads the octets (and their edit buffer) alone; the conditional refresh draws
// only while the settings screen is shown.
TEST_F(PtzPage, SettingsRefreshes) {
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

TEST_F(PtzPage, FocusedFieldClear) {
    show(ui->ptz_setting_scr);
    focus(ui->ptz_setting_ip_2_btn);
    page_ptz_setting_field_adjust(75, 1);
    ASSERT_EQ(page_ptz_setting_focused_field(), 2);
    page_ptz_setting_focused_field_clear();
    EXPECT_EQ(page_ptz_setting_focused_field(), 0);
}

}  // namespace
