/*
 * Builds the screens against a fake mixer peer that runs beside them. Settings, hooks and the link
 * are in place before start_gui, so pages are built on the defaults. Tests then tap widgets and
 * wait for the frames that result.
 */
#include "panelui/tests/support/page_mixer_fixture.h"

#include "panelui/app/module_hooks.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/mixer/stored_views.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_defaults.h"
#include "platform/testing/sandbox.h"

PageMixerTest::PageMixerTest() {
    settings_records_clear();
    settings_defaults();
    user_pref_defaults();
    view_working_copy_reload();
    stored_views_state_reset();
    room_hooks_install();
    mixer_link_key_path_set(peer.key_path());
    // A constructor cannot use ASSERT_TRUE, which returns a value-less failure, so a failed attach
    // is recorded and construction goes on.
    EXPECT_TRUE(peer.ok() && mixer_link_attach()) << "no shared memory for the fake mixer peer";
    peer.start();
    start_gui(true);
}

PageMixerTest::~PageMixerTest() {
    // The peer stops answering before the link is detached.
    peer.stop();
    mixer_link_detach();
    mixer_link_key_path_set("");
    soft_timer_table().clear();
    stored_views_state_reset();
}

void PageMixerTest::output_size(int w, int h) {
    settings_get()->outputs[0].width = static_cast<uint16_t>(w);
    settings_get()->outputs[0].height = static_cast<uint16_t>(h);
}

bool PageMixerTest::wait_frames(uint8_t cmd, int sub, size_t count) {
    return testing_support::wait_until([&] { return peer.received(cmd, sub).size() >= count; },
                                       std::chrono::seconds(10));
}

void PageMixerTest::tap_on(lv_obj_t* obj) {
    // The midpoint is rounded down: x1 = 10 and x2 = 29 give 19.
    const lv_area_t a = area(obj);
    hx.tap(static_cast<lv_coord_t>((a.x1 + a.x2) / 2), static_cast<lv_coord_t>((a.y1 + a.y2) / 2));
    hx.run(50);
}
