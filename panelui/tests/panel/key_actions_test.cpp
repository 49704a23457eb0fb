// The key action stage against the fake mixer peer: actions on release after a short press, the
// long press, the mixer frames and LEDs of each action, the custom keys and their LED restore,
// and CUT/TAKE ending their LED sequence by timer while the main loop runs on.
#include "panelui/panel/key_actions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/virtual_clock.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/mixer/audio_mix.h"
#include "panelui/mixer/chroma_key.h"
#include "panelui/mixer/overlay.h"
#include "panelui/mixer/safe_signal.h"
#include "panelui/mixer/takes.h"
#include "panelui/mixer/views_layers.h"
#include "panelui/network/camera_channels.h"
#include "panelui/panel/camera_select.h"
#include "panelui/panel/key_dispatch.h"
#include "panelui/panel/key_led_updaters.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/panel_fixture.h"
#include "platform/lvgl/testkit/png_io.h"
#include "platform/testing/sandbox.h"

using namespace panel_testing;
using mixer_testing::Data4;
using mixer_testing::data_of;
using KeyLedBytes = std::vector<int>;

namespace {

class KeyActionTest : public PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        ViewSave* pst = view_working_copy_get();
        pst->layer_alpha[0] = kLayerOn;  // preview layer 0 on input 0, layer 1 off
        pst->layer_alpha[1] = 0;
        settings_view_get()->layer_alpha[0] = kLayerOn;
        settings_view_get()->layer_alpha[1] = 0;
    }
    // The panel's route for a key event outside key-test mode.
    void key(int code, uint32_t state) {
        const PanelKeyEvent e{static_cast<uint32_t>(code), state, 1};
        if (!panel_key_dispatch(e)) key_release_action(e);
    }
    void press_release(int code) {
        key(code, KEY_STATE_PRESSED);
        key(code, KEY_STATE_PRESSED_UP);
    }
    std::vector<Data4> sent(uint8_t cmd, int sub) {
        peer.pump();
        std::vector<Data4> out;
        for (const auto& f : peer.received(cmd, sub))
            out.push_back(data_of(f));
        return out;
    }
    // The {mode, colour} the board was last sent for a key by a one-key frame; empty when none.
    static KeyLedBytes last_one_key(int slot) {
        KeyLedBytes last;
        for (const BoardFrame& f : keypad_led_frames(0x24))
            if (f.d1 == slot && f.payload.size() == 6)
                last = {f.payload[1], f.payload[2], f.payload[3], f.payload[4]};
        return last;
    }
};

TEST_F(KeyActionTest, PreviewSourceOnReleaseOnlyAfterAShortPress) {
    key(52, KEY_STATE_PRESSED);
    EXPECT_TRUE(sent(117, 2).empty());
    key(52, KEY_STATE_PRESSED_UP);
    EXPECT_EQ(sent(117, 2), (std::vector<Data4>{{2, 0, 1, 0}}));
    EXPECT_EQ(view_working_copy_get()->layers[0].source, 1);
    EXPECT_EQ(camera_state_get()->current_channel, 1);
    peer.clear_received();
    // A long press cancels the action.
    key(53, KEY_STATE_PRESSED);
    key(53, KEY_STATE_LONG_PRESSED);
    key(53, KEY_STATE_PRESSED_UP);
    EXPECT_TRUE(sent(117, 2).empty());
    // PST-STILL is input 5; PGM-3 is input 2 on the program side.
    press_release(58);
    press_release(43);
    EXPECT_EQ(sent(117, 2), (std::vector<Data4>{{2, 0, 5, 0}, {2, 0, 2, 1}}));
}

TEST_F(KeyActionTest, LongViewKeySavesAndDoesNotRecall) {
    key(33, KEY_STATE_PRESSED);
    key(33, KEY_STATE_LONG_PRESSED);
    key(33, KEY_STATE_PRESSED_UP);
    EXPECT_EQ(page_calls(), (std::vector<std::string>{"page_view_save_view_key 2"}));
    EXPECT_TRUE(sent(104, 24).empty());
    page_calls_clear();
    press_release(33);
    EXPECT_EQ(sent(104, 24), (std::vector<Data4>{{24, 2, 0, 0}}));
    EXPECT_EQ(page_calls(), (std::vector<std::string>{"page_view_type_refresh_if_shown 2"}));
    ASSERT_FALSE(keypad_led_frames(0x25).empty());
    EXPECT_EQ(keypad_led_frames(0x25).back().payload[1], 31);  // the view keys
}

TEST_F(KeyActionTest, RecordTogglesOnPressItsReleaseDoesNothing) {
    key(69, KEY_STATE_PRESSED);
    key(69, KEY_STATE_PRESSED_UP);
    EXPECT_EQ(page_tips_type_get(), 1) << "the output page's toggle: no disk, its tip";
    page_tips_state_reset();
    key(69, KEY_STATE_PRESSED_UP);
    EXPECT_EQ(page_tips_type_get(), 0);
}

// One armed flag for all keys: releasing another key arms nothing for a key held meanwhile.
TEST_F(KeyActionTest, OneArmedFlagForAllKeys) {
    key(52, KEY_STATE_PRESSED);
    key(53, KEY_STATE_PRESSED);
    key(53, KEY_STATE_PRESSED_UP);
    key(52, KEY_STATE_PRESSED_UP);
    EXPECT_EQ(sent(117, 2), (std::vector<Data4>{{2, 0, 2, 0}}));
}

TEST_F(KeyActionTest, TakeKeepsItsLedBusyForTheTransitionWhileTheLoopRuns) {
    settings_get()->outputs[0].transition_ms = 2000;
    const uint64_t before = VirtualClock::now();
    press_release(60);
    EXPECT_EQ(VirtualClock::now(), before);  // no sleep on the main loop
    EXPECT_EQ(sent(120, 0), (std::vector<Data4>{{0, 0, 0, 0}}));
    EXPECT_EQ(last_one_key(60), KeyLedBytes({3, 255, 0, 0}));
    keypad_frames_clear();
    for (uint32_t t = 100; t < 2000; t += 100) {
        advance(100);
        timers();
        EXPECT_TRUE(keypad_led_frames().empty()) << t;
    }
    advance(100);
    timers();
    EXPECT_EQ(last_one_key(60), KeyLedBytes({0, 0, 0, 0}));
    EXPECT_EQ(key_led_colour_get(60), kLedOff);
}

TEST_F(KeyActionTest, CutLightsRedForTwoHundredMilliseconds) {
    press_release(50);
    const uint64_t armed_at = VirtualClock::now();
    EXPECT_EQ(sent(120, 0), (std::vector<Data4>{{0, 0, 1, 0}}));
    EXPECT_EQ(last_one_key(50), KeyLedBytes({1, 255, 0, 0}));
    keypad_frames_clear();
    // The layer read-back 100 ms after the cut waits for the peer's answers (virtual time moves).
    advance(100);
    timers();
    VirtualClock::set(armed_at + kCutLedMs - 1);
    timers();
    EXPECT_TRUE(keypad_led_frames().empty());
    VirtualClock::set(armed_at + kCutLedMs);
    timers();
    EXPECT_EQ(last_one_key(50), KeyLedBytes({0, 0, 0, 0}));
}

TEST_F(KeyActionTest, DurationEffectChromaAudioAndPictureKeys) {
    press_release(63);
    EXPECT_EQ(transition_time_get(), 1500u);
    EXPECT_EQ(sent(120, 10), (std::vector<Data4>{{10, 1500 & 0xFF, 1500 >> 8, 0}}));
    EXPECT_EQ(key_led_colour_get(63), kLedWhite);
    EXPECT_EQ(key_led_colour_get(62), kLedOff);

    press_release(66);  // EFFECT_2: effect 3
    EXPECT_EQ(settings_get()->transition_effect, 3);
    EXPECT_EQ(key_led_colour_get(66), kLedWhite);
    EXPECT_EQ(keypad_led_frames(0x25).back().payload[1], 65);

    const bool chroma = chroma_key_enable_get();
    press_release(28);
    EXPECT_NE(chroma_key_enable_get(), chroma);
    EXPECT_EQ(last_one_key(28), KeyLedBytes({1, 0, 255, 0}));

    press_release(1);  // AFV_1
    EXPECT_EQ(audio_afv_get(0), 1);
    press_release(9);  // MUTE_5: audio position 12
    EXPECT_EQ(audio_mute_get(12), 1);
    press_release(9);
    EXPECT_EQ(audio_mute_get(12), 0);

    press_release(49);  // PGM_FTB
    EXPECT_EQ(ftb_state_get(1), 1);
    press_release(49);
    EXPECT_EQ(ftb_state_get(1), 0);
}

TEST_F(KeyActionTest, LayerKeysAAndB) {
    struct Case {
        const char* name;
        bool on0, on1;
        int selected;
        int key;
        bool want0, want1;
        int want_selected;
    };
    const Case cases[] = {
        {"both on, B selects layer 1", true, true, 0, 30, true, true, 1},
        {"both on, A on the selected layer switches it off", true, true, 0, 29, false, true, 0},
        {"both on, B on the selected layer", true, true, 1, 30, true, false, 0},
        // With program layer 0 alone on, the active preview layer is layer 1.
        {"none on: the active layer comes on", false, false, 1, 30, false, true, 0},
        {"one on, B adds the other layer", true, false, 0, 30, true, true, 1},
        {"one on, A switches it off", true, false, 0, 29, false, false, 0},
        {"layer 1 alone, B adds layer 0", false, true, 0, 30, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewSave* pst = view_working_copy_get();
        pst->layer_alpha[0] = c.on0 ? kLayerOn : 0;
        pst->layer_alpha[1] = c.on1 ? kLayerOn : 0;
        selected_layer_set(c.selected);
        page_calls_clear();
        press_release(c.key);
        EXPECT_EQ(pst_layer_enabled(0), c.want0);
        EXPECT_EQ(pst_layer_enabled(1), c.want1);
        EXPECT_EQ(selected_layer_stored(), c.want_selected);
        EXPECT_EQ(page_calls().back(), "page_pip_adjust_refresh_if_shown");
    }
}

TEST_F(KeyActionTest, CustomKeys) {
    custom_key_set(0, 14);  // CUSTOM_10: safe signal, input port 2
    custom_key_set(1, 21);  // CUSTOM_1: next background
    custom_key_set(2, 99);  // CUSTOM_2: only lights
    // CUSTOM_10 uses index 0.
    press_release(20);
    EXPECT_TRUE(pgm_safe_signal_on());
    EXPECT_EQ(pgm_safe_signal_type(), 2);
    EXPECT_EQ(pgm_safe_signal_port(), 2);
    EXPECT_EQ(last_one_key(20), KeyLedBytes({3, 255, 0, 0}));
    advance(kCustomLedRestoreMs);
    timers();
    EXPECT_EQ(key_led_mode_get(20), kLedModeBusy);  // a safe signal stays lit
    EXPECT_EQ(key_led_colour_get(20), kLedRed);

    // CUSTOM_1 (index 1, action 21): lit, then off 3 s later.
    keypad_frames_clear();
    press_release(11);
    EXPECT_EQ(last_one_key(11), KeyLedBytes({3, 255, 0, 0}));
    advance(kCustomLedRestoreMs - 1);
    timers();
    EXPECT_EQ(key_led_colour_get(11), kLedRed);
    advance(1);
    timers();
    EXPECT_EQ(key_led_mode_get(11), kLedModeNormal);
    EXPECT_EQ(key_led_colour_get(11), kLedOff);
    EXPECT_EQ(keypad_led_frames(0x25).back().payload[1], 11);

    // Another key turns the previous one off at once and re-arms the restore.
    press_release(12);
    EXPECT_EQ(last_one_key(11), KeyLedBytes({1, 0, 0, 0}));
    EXPECT_EQ(last_one_key(12), KeyLedBytes({3, 255, 0, 0}));

    // Action 0 does nothing, not even the LED.
    keypad_frames_clear();
    custom_key_set(3, 0);
    press_release(13);
    EXPECT_TRUE(keypad_led_frames().empty());
}

TEST_F(KeyActionTest, CustomKeyTableBounds) {
    custom_key_set(9, 205);
    custom_key_set(10, 5);
    custom_key_set(-1, 5);
    EXPECT_EQ(custom_key_get(9), 205);
    EXPECT_EQ(custom_key_get(10), 0);
    EXPECT_EQ(custom_key_get(-1), 0);
    custom_key_set(9, -7);
    EXPECT_EQ(custom_key_get(9), -7);
}

TEST_F(KeyActionTest, FactoryAssignmentOfTheCustomKeys) {
    for (int i = 0; i < 10; ++i)
        custom_key_set(i, 201);
    custom_keys_factory_assign();
    const int expected[] = {201, 11, 17, 18, 12, 13, 14, 15, 16, 201};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(custom_key_get(i), expected[i]) << "index " << i;
    // CUSTOM_4 now switches the program safe signal to kind 2, port 0.
    press_release(14);
    EXPECT_TRUE(pgm_safe_signal_on());
    EXPECT_EQ(pgm_safe_signal_type(), 2);
    EXPECT_EQ(pgm_safe_signal_port(), 0);
}

// The still toggle sends the still's switch only with a picture the mixer can show.
TEST_F(KeyActionTest, StillToggle) {
    testing_support::SandboxRoot root;
    view_working_copy_get()->still_index = 2;
    view_working_copy_get()->still_on = 0;
    still_key_toggle();
    EXPECT_EQ(still_enable_get(), 0) << "no picture: stays off";
    const std::string path = still_file_path(2);
    root.write(path.substr(root.path().size() + 1), "png");
    still_key_toggle();
    EXPECT_EQ(still_enable_get(), 0) << "no PNG picture: stays off";
    EXPECT_TRUE(sent(146, 38).empty());
    std::remove(path.c_str());
    const std::vector<uint32_t> argb(64 * 36, 0xFF808080);
    ASSERT_TRUE(lvgl_testkit::write_png(path, argb.data(), 64, 36, 64));
    still_key_toggle();
    EXPECT_EQ(still_enable_get(), 1);
    still_key_toggle();
    EXPECT_EQ(still_enable_get(), 0);
    EXPECT_EQ(sent(146, 38), (std::vector<Data4>{{38, 1, 0, 0}, {38, 0, 0, 0}}));
}

// The mixer ends a safe signal: the custom LEDs go off in one range frame.
TEST_F(KeyActionTest, CustomKeyLedsOff) {
    key_led_set(kLedModeBusy, 15, kLedRed);
    custom_key_leds_off();
    const auto ranges = keypad_led_frames(0x25);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(range_slot(ranges[0], 15), KeyLedBytes({1, 0, 0, 0}));
    EXPECT_EQ(ranges[0].payload[1], 11);
    EXPECT_EQ(ranges[0].payload[2], 20);
}

TEST_F(KeyActionTest, FullScreenKeyAndPipLayouts) {
    ViewSave* pst = view_working_copy_get();
    pst->layer_alpha[0] = pst->layer_alpha[1] = 0;
    press_release(26);
    EXPECT_TRUE(sent(240, 1).empty());  // no layer on: nothing
    pst->layer_alpha[1] = kLayerOn;
    press_release(26);
    const auto geometry = sent(240, 1);
    ASSERT_EQ(geometry.size(), 1u);
    EXPECT_EQ(geometry[0].d1, 1);        // the active layer
    EXPECT_EQ(sent(120, 0).size(), 1u);  // applied
}

}  // namespace
