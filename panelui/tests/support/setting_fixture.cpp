/*
 * Runs the SETTINGS page against fakes that count its requests and answer with values the test
 * sets. The constructor swaps the hooks, puts settings, timers and records back to their start,
 * brings the link up on the fake peer and then builds the screens with their callbacks left on.
 * The destructor gives the hooks back and detaches the link while the peer still exists.
 */
#include "panelui/tests/support/setting_fixture.h"

#include <filesystem>

#include "panelui/engine/board_status.h"
#include "panelui/gui/pages/page_ip_setting.h"
#include "panelui/gui/pages/page_setting.h"
#include "panelui/gui/pages/page_timer_setting.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/mixer/a53_link_handler.h"
#include "panelui/mixer/firmware_versions.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_defaults.h"
#include "platform/command_runner.h"

namespace setting_testing {

// The hook lambdas capture nothing, so they reach their state through this one static object,
// which the constructor sets afresh for each test.
SettingFakes& fakes() {
    static SettingFakes f;
    return f;
}

SettingPageTest::SettingPageTest() {
    fakes() = SettingFakes{};
    // This is a copy, taken before the table is changed below; the destructor writes it back.
    saved_hooks = setting_page_hooks();
    SettingPageHooks& h = setting_page_hooks();
    h.key_test_mode_set = [](int on) { fakes().key_test = on; };
    h.key_test_mode_get = [] { return fakes().key_test; };
    h.zel_online = [] { return fakes().online; };
    h.zel_bind_user_id = [] { return fakes().user_id; };
    h.zel_bind_code = [] { return fakes().code; };
    h.zel_bind_request = [] { ++fakes().bind_requests; };
    h.zel_reset_request = [] { ++fakes().reset_requests; };
    h.factory_reset = [] { ++fakes().factory_resets; };
    settings_records_clear();
    settings_defaults();
    user_pref_defaults();
    firmware_versions_reset();
    soft_timer_table().clear();
    host::clear_recorded();
    clock = std::make_unique<mixer_testing::VirtualPeerClock>(peer);
    // The link resolves the peer's key folder below the device root: the same folder seen from
    // there keeps the keys (ftok follows the link).
    const std::string seen = root.path() + peer.key_path();
    std::filesystem::create_directories(std::filesystem::path(seen).parent_path());
    std::filesystem::create_directory_symlink(peer.key_path(), seen);
    // The key path has to be set before the attach, which looks for the peer's shared memory
    // through it.
    mixer_link_key_path_set(peer.key_path());
    EXPECT_TRUE(mixer_link_attach());
    // The link is up once the peer has said anything.
    peer.inject_frame(0, 0, 0, 0, 0, mixer_link_port().tx_serial);
    link_poll_a53();
    // Forgets what the peer got while the link came up, so that a test finds only frames sent
    // after this.
    peer.clear_received();
    root.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
    start_gui(true);
}

SettingPageTest::~SettingPageTest() {
    setting_page_hooks() = saved_hooks;
    mixer_link_detach();
    mixer_link_key_path_set("");
    soft_timer_table().clear();
    clock.reset();
    page_calls_clear();
}

void SettingPageTest::open_settings() {
    show(ui->setting_scr);
}

void SettingPageTest::send(lv_obj_t* obj, lv_event_code_t code) {
    // A null object ends only this call; the test is marked failed but runs on.
    ASSERT_NE(obj, nullptr);
    lv_event_send(obj, code, nullptr);
}

void SettingPageTest::focus(lv_obj_t* obj) {
    if (lv_obj_get_group(obj))
        lv_group_focus_obj(obj);
    else
        send(obj, LV_EVENT_FOCUSED);
}

void SettingPageTest::soft_timers_after(uint32_t ms) {
    // The order matters: the peer's answers are in before the clock moves, so a timer that falls
    // due can find them.
    peer.pump();
    VirtualClock::advance(ms);
    soft_timer_run();
}

int SettingPageTest::recorded(const std::string& part) {
    int n = 0;
    for (const std::string& c : host::recorded_commands())
        if (c.find(part) != std::string::npos) ++n;
    return n;
}

void SettingPageTest::carrier(bool up) {
    root.write("sys/class/net/eth0/carrier", up ? "1\n" : "0\n");
}

uint32_t SettingPageTest::text_colour(lv_obj_t* obj) {
    // The top byte is forced to 0xFF, so tests can compare with 0xFFRRGGBB whatever alpha the
    // colour holds.
    return lv_obj_get_style_text_color(obj, LV_PART_MAIN).full | 0xFF000000u;
}

}  // namespace setting_testing
