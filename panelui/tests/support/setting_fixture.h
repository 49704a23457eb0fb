// The SETTINGS screen with its real pages on a fresh toolkit: settings at their defaults in a
// sandbox root, the mixer link on a FakeMixerPeer pumped by a virtual clock (which also drives the
// soft timers), and the page's hooks to the cloud, key test and factory reset replaced by
// recorders of this fixture.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "panelui/gui/pages/page_setting_hooks.h"
#include "panelui/tests/support/fake_mixer_peer.h"
#include "panelui/tests/support/screens_fixture.h"
#include "platform/testing/sandbox.h"

namespace setting_testing {

// What the fake rooms above the page saw and answer.
struct SettingFakes {
    int key_test = 0;
    bool online = false;
    int32_t user_id = 0;
    std::string code = "123456";
    int bind_requests = 0;
    int reset_requests = 0;
    int factory_resets = 0;
};
SettingFakes& fakes();

class SettingPageTest : public ScreensTest {
  protected:
    SettingPageTest();
    ~SettingPageTest() override;

    // Loads the SETTINGS screen (its page runs its load step).
    void open_settings();
    // Sends `code` to `obj` as the toolkit would deliver it.
    static void send(lv_obj_t* obj, lv_event_code_t code);
    static void click(lv_obj_t* obj) { send(obj, LV_EVENT_CLICKED); }
    // Focuses a menu item through the input group as the encoder does (or, when a panel holds the
    // group, as a FOCUSED event).
    static void focus(lv_obj_t* obj);
    // Runs the soft timers `ms` later (the peer answers first).
    void soft_timers_after(uint32_t ms);
    // Host commands recorded so far that contain `part`.
    static int recorded(const std::string& part);
    // The carrier file of eth0 below the root ("1" up).
    void carrier(bool up);
    uint32_t text_colour(lv_obj_t* obj);
    static std::string text(lv_obj_t* label) { return lv_label_get_text(label); }

    testing_support::SandboxRoot root;
    mixer_testing::FakeMixerPeer peer;
    std::unique_ptr<mixer_testing::VirtualPeerClock> clock;
    SettingPageHooks saved_hooks{};
};

}  // namespace setting_testing
