// The keypad's inputs and its task on a virtual clock: remap and state swap, the key reports
// waiting in order and the 50 ms takes, the rocker machine, the encoders' synthetic release, the
// keypad lock, the faders and the key-test routing.
#include "panelui/panel/keypad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/link_frame.h"
#include "common/virtual_clock.h"
#include "panelui/devices/board_link.h"
#include "panelui/devices/device_hooks.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/mixer/audio_mix.h"
#include "panelui/mixer/mixer_hooks.h"
#include "panelui/mixer/takes.h"
#include "panelui/panel/key_led_updaters.h"
#include "panelui/panel/panel_screens.h"
#include "panelui/remote/remote_hooks.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/startup_clock.h"
#include "panelui/tests/support/panel_fixture.h"

using namespace panel_testing;
using mixer_testing::Data4;
using mixer_testing::data_of;

void PrintTo(const PanelKeyEvent& e, std::ostream* os) {
    *os << "{" << e.key_value << ", " << e.key_state << ", " << e.key_step << "}";
}

namespace {

class KeypadTest : public PanelTest {
  protected:
    // Lets the task start (5 s after start-up; the starting pass does nothing else).
    void start_task() {
        advance(kKeypadStartDelayMs);
        task_process_keypad();
    }
    // One task pass after `ms`.
    void pass_after(uint32_t ms) {
        advance(ms);
        task_process_keypad();
    }
};

TEST_F(KeypadTest, RemapAndStateSwap) {
    struct Case {
        int board_code, board_state;
        PanelKeyEvent want;
    };
    const Case cases[] = {
        {63, 1, {65, KEY_STATE_PRESSED, 1}},
        {65, 2, {63, KEY_STATE_PRESSED_UP, 1}},
        {64, 4, {66, KEY_STATE_REPEAT, 1}},
        {66, 8, {64, KEY_STATE_LONG_PRESSED, 1}},
        {62, 16, {62, KEY_STATE_LONG_PRESSED_REPEAT, 1}},
        {76, 1, {76, KEY_STATE_PRESSED, 1}},
        {77, 1, {77, KEY_STATE_PRESSED, 1}},  // above the table: unchanged
        {200, 2, {200, KEY_STATE_PRESSED_UP, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board_code);
        keypad_key_event_put(static_cast<uint8_t>(c.board_code),
                             static_cast<uint8_t>(c.board_state), 1);
        PanelKeyEvent e;
        ASSERT_TRUE(keypad_key_event_take_now(e));
        EXPECT_EQ(e, c.want);
    }
}

TEST_F(KeypadTest, TheFiftyMillisecondTakeTakesOneEventAtATime) {
    PanelKeyEvent e;
    ASSERT_TRUE(keypad_key_event_take(e) == false);  // nothing pending; the take time is now
    keypad_key_event_put(51, 1, 1);
    advance(10);
    keypad_key_event_put(52, 1, 1);          // 10 ms later: waits behind the first
    EXPECT_FALSE(keypad_key_event_take(e));  // only 10 ms since the last take
    advance(40);
    ASSERT_TRUE(keypad_key_event_take(e));
    EXPECT_EQ(e, (PanelKeyEvent{51, KEY_STATE_PRESSED, 1}));
    advance(49);
    EXPECT_FALSE(keypad_key_event_take(e));
    advance(1);
    ASSERT_TRUE(keypad_key_event_take(e));
    EXPECT_EQ(e, (PanelKeyEvent{52, KEY_STATE_PRESSED, 1}));
    advance(50);
    EXPECT_FALSE(keypad_key_event_take(e));
}

// Reports that all come before one take wait in order, each taken at a take of its own, except
// that a key's release right behind the key taken is taken with it (a tap is one take); only a
// report repeating the one before it (a held key's repeats, a fader moving) replaces it while
// untaken.
TEST_F(KeypadTest, KeyReportsBetweenTwoTakesAreAllTaken) {
    struct Put {
        int code, board_state, step;
    };
    const uint32_t P = KEY_STATE_PRESSED, R = KEY_STATE_PRESSED_UP, Rep = KEY_STATE_REPEAT;
    using Takes = std::vector<std::vector<PanelKeyEvent>>;  // what each take gave
    struct Case {
        const char* name;
        std::vector<Put> puts;  // board codes and states (1 pressed, 2 released)
        Takes takes;
    };
    const Case cases[] = {
        {"a 20 ms tap", {{51, 1, 1}, {51, 2, 1}}, {{{51, P, 1}, {51, R, 1}}}},
        {"two presses", {{51, 1, 1}, {52, 1, 1}}, {{{51, P, 1}}, {{52, P, 1}}}},
        {"a press, another key's release", {{51, 1, 1}, {52, 2, 1}}, {{{51, P, 1}}, {{52, R, 1}}}},
        {"two taps of one key",
         {{60, 1, 1}, {60, 2, 1}, {60, 1, 1}, {60, 2, 1}},
         {{{60, P, 1}, {60, R, 1}}, {{60, P, 1}, {60, R, 1}}}},
        {"a held key's repeats",
         {{51, 1, 1}, {51, 4, 1}, {51, 4, 2}, {51, 4, 3}, {51, 2, 1}},
         {{{51, P, 1}}, {{51, Rep, 1}}, {{51, Rep, 3}, {51, R, 1}}}},
        {"a tap of the encoder's push", {{73, 1, 1}, {73, 2, 1}}, {{{73, P, 1}, {73, R, 1}}}},
        {"board code 0 is no key", {{0, 1, 1}, {0, 2, 1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keypad_inputs_reset();
        for (const Put& p : c.puts)
            keypad_key_event_put(static_cast<uint8_t>(p.code), static_cast<uint8_t>(p.board_state),
                                 static_cast<uint8_t>(p.step));
        Takes takes;
        for (int take = 0; take < 20; ++take) {
            advance(kKeyTakeMs);
            PanelKeyEvent e, release;
            if (!keypad_key_event_take(e)) continue;
            takes.push_back({e});
            if (keypad_key_release_take(e, release)) takes.back().push_back(release);
        }
        EXPECT_EQ(takes, c.takes);
    }
    // In key-test mode a fader's moves fold, a T-bar report after them waits behind.
    keypad_inputs_reset();
    key_test_mode_set(true);
    for (int v : {100, 200, 300, 400})
        fader_event_put(3, static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8));
    tbar_event_put(0, 10, 0);
    std::vector<PanelKeyEvent> taken;
    for (PanelKeyEvent e; keypad_key_event_take_now(e);)
        taken.push_back(e);
    const std::vector<PanelKeyEvent> want = {{91, R, 100}, {91, R, 400}, {kKeyTbar, R, 10}};
    EXPECT_EQ(taken, want);
}

// The task handles a tap's press and release in the pass that takes them: a PVW key tapped
// between two passes sets the preview, also while the key task's passes come late.
TEST_F(KeypadTest, ATapBetweenTwoPassesActsInOnePass) {
    PanelScreensSession screens;
    start_task();
    for (uint32_t late : {kKeyTakeMs, 4 * kKeyTakeMs}) {
        SCOPED_TRACE(late);
        keypad_key_event_put(52, 1, 1);
        keypad_key_event_put(52, 2, 1);
        testing::internal::CaptureStdout();
        pass_after(late);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("button key=52,state=2"), std::string::npos) << out;
        EXPECT_NE(out.find("button key=52,state=1"), std::string::npos) << out;
        EXPECT_NE(out.find(",input=1"), std::string::npos) << "no preview set: " << out;
    }
}

TEST_F(KeypadTest, RockerHeldThreeSecondsThenLetGo) {
    struct Expect {
        uint32_t from_ms, to_ms, state, step;
    };
    const Expect timeline[] = {
        {0, 750, KEY_STATE_PRESSED, 1},
        {900, 1650, KEY_STATE_REPEAT, 10},
        {1800, 2550, KEY_STATE_LONG_PRESSED, 50},
        {2700, 3000, KEY_STATE_LONG_PRESSED_REPEAT, 100},
    };
    for (uint32_t t = 0; t <= 3000; t += kRockerStepMs) {
        rocker_event_put(0x01, 40, 0);  // the board repeats its report while held
        PanelKeyEvent e;
        ASSERT_TRUE(rocker_event_step(e)) << t;
        for (const Expect& x : timeline)
            if (t >= x.from_ms && t <= x.to_ms) {
                EXPECT_EQ(e, (PanelKeyEvent{kKeyRockerRight, x.state, x.step})) << "at " << t;
            }
    }
    PanelKeyEvent e;
    ASSERT_TRUE(rocker_event_step(e));
    EXPECT_EQ(e, (PanelKeyEvent{kKeyRockerRight, KEY_STATE_PRESSED_UP, 1}));
    EXPECT_FALSE(rocker_event_step(e));
}

TEST_F(KeypadTest, RockerDirectionsAndADirectionChange) {
    struct Case {
        uint8_t flags, x, y;
        int key;
    };
    const Case directions[] = {
        {0x10, 0, 5, kKeyRockerUp},      {0x00, 0, 5, kKeyRockerDown},
        {0x00, 5, 0, kKeyRockerLeft},    {0x01, 5, 0, kKeyRockerRight},
        {0x10, 5, 5, kKeyRockerUpLeft},  {0x00, 5, 5, kKeyRockerDownLeft},
        {0x11, 5, 5, kKeyRockerUpRight}, {0x01, 5, 5, kKeyRockerDownRight},
    };
    for (const Case& c : directions) {
        keypad_inputs_reset();
        rocker_event_put(c.flags, c.x, c.y);
        PanelKeyEvent e;
        ASSERT_TRUE(rocker_event_step(e));
        EXPECT_EQ(e, (PanelKeyEvent{static_cast<uint32_t>(c.key), KEY_STATE_PRESSED, 1}));
    }
    // Right, then up-right: the release of right, then the press of up-right one step later.
    keypad_inputs_reset();
    PanelKeyEvent e;
    rocker_event_put(0x01, 9, 0);
    ASSERT_TRUE(rocker_event_step(e));
    rocker_event_put(0x11, 9, 9);
    ASSERT_TRUE(rocker_event_step(e));
    EXPECT_EQ(e, (PanelKeyEvent{kKeyRockerRight, KEY_STATE_PRESSED_UP, 1}));
    rocker_event_put(0x11, 9, 9);
    ASSERT_TRUE(rocker_event_step(e));
    EXPECT_EQ(e, (PanelKeyEvent{kKeyRockerUpRight, KEY_STATE_PRESSED, 1}));
}

TEST_F(KeypadTest, EncoderTurnAndItsSyntheticRelease) {
    struct Case {
        int encoder;
        uint8_t direction;
        int key;
    };
    const Case cases[] = {
        {0, 0, kKeyEncoderRight},
        {0, 1, kKeyEncoderLeft},
        {1, 0, kKeyFocusFar},
        {1, 3, kKeyFocusNear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        rotary_encoder_event_put(c.encoder, c.direction, 3);
        advance(kKeyTakeMs);
        PanelKeyEvent e;
        ASSERT_TRUE(encoder_event_take(c.encoder, e));
        EXPECT_EQ(e, (PanelKeyEvent{static_cast<uint32_t>(c.key), KEY_STATE_PRESSED, 3}));
        advance(10);
        EXPECT_FALSE(encoder_event_take(c.encoder, e));  // within 50 ms
        advance(40);
        ASSERT_TRUE(encoder_event_take(c.encoder, e));
        EXPECT_EQ(e, (PanelKeyEvent{static_cast<uint32_t>(c.key), KEY_STATE_PRESSED_UP, 1}));
        advance(kKeyTakeMs);
        EXPECT_FALSE(encoder_event_take(c.encoder, e));
    }
}

TEST_F(KeypadTest, TaskWaitsFiveSecondsAfterStartUp) {
    keypad_key_event_put(kKeyEnter, 1, 1);
    advance(kKeypadStartDelayMs - 1);
    task_process_keypad();
    advance(1);
    task_process_keypad();  // starts; takes nothing yet
    EXPECT_EQ(encoder_pending_take().key_value, 0u);
    pass_after(kKeyTakeMs);
    const PendingEncoderEvent e = encoder_pending_take();
    EXPECT_EQ(e.key_value, static_cast<uint32_t>(kKeyEnter));
    EXPECT_EQ(e.key_state, KEY_STATE_PRESSED);
}

TEST_F(KeypadTest, LockToggleHasAThreeSecondGuard) {
    start_task();
    struct Step {
        uint32_t after_ms;
        bool locked;
        const char* tip;
    };
    const Step steps[] = {
        {100, true, "Keypad Locked!"},
        {2000, true, "Long press the MENU key to unlock"},  // 2 s after the toggle: no toggle
        {1000, false, "Keypad Unlocked!"},                  // 3 s after it
    };
    for (const Step& s : steps) {
        page_calls_clear();
        keypad_key_event_put(kKeyMenu, 8, 1);  // long press of MENU
        pass_after(s.after_ms);
        EXPECT_EQ(keypad_lock_get(), s.locked) << s.after_ms;
        EXPECT_EQ(page_tips_last_text(), s.tip);
    }
}

TEST_F(KeypadTest, LockedKeypadShowsTheUnlockTipAndUnlocksOnAnyLongPress) {
    start_task();
    keypad_lock_set(true);
    advance(kLockToggleGuardMs);
    // A press of ENTER only shows the tip; nothing reaches the GUI port.
    keypad_key_event_put(kKeyEnter, 1, 1);
    pass_after(kKeyTakeMs);
    EXPECT_EQ(page_tips_last_text(), "Long press the MENU key to unlock");
    EXPECT_EQ(encoder_pending_take().key_value, 0u);
    EXPECT_TRUE(keypad_lock_check());
    // The rocker and the encoders as well.
    page_calls_clear();
    page_tips_state_reset();
    rocker_event_put(0x01, 5, 0);
    pass_after(kRockerStepMs);
    EXPECT_EQ(page_tips_type_get(), 6);
    // A long press of PVW-1 unlocks (the pass after the rocker's release takes it).
    keypad_key_event_put(51, 8, 1);
    pass_after(kRockerStepMs);
    pass_after(kRockerStepMs);
    EXPECT_FALSE(keypad_lock_get());
    EXPECT_EQ(page_tips_last_text(), "Keypad Unlocked!");
    EXPECT_FALSE(keypad_lock_check());
}

TEST_F(KeypadTest, ShortMenuPressReachesTheDispatchOnRelease) {
    PanelScreensSession screens;
    screens.show(panel_screens().pip_adjust);
    start_task();
    keypad_key_event_put(kKeyMenu, 1, 1);
    pass_after(kKeyTakeMs);
    EXPECT_TRUE(key_armed_get());
    EXPECT_TRUE(panel_screen_active(panel_screens().pip_adjust));
    keypad_key_event_put(kKeyMenu, 2, 1);
    pass_after(kKeyTakeMs);
    EXPECT_TRUE(panel_screen_active(panel_screens().pip));  // MENU on PIP adjust: back to PIP
    EXPECT_FALSE(key_armed_get());
    // A long press toggles the lock; its release is not passed on.
    keypad_key_event_put(kKeyMenu, 8, 1);
    pass_after(kKeyTakeMs);
    keypad_key_event_put(kKeyMenu, 2, 1);
    pass_after(kKeyTakeMs);
    EXPECT_TRUE(panel_screen_active(panel_screens().pip));
    EXPECT_TRUE(keypad_lock_get());
}

TEST_F(KeypadTest, FadersSetAudioLevels) {
    struct Case {
        int index;
        int raw;
        int position;  // -1: nothing changes
        int level;
    };
    const Case cases[] = {
        {9, 512, 12, 50},  {9, 1023, 12, 99}, {9, 1024, 12, 100}, {9, 5000, 12, 100}, {1, 0, 0, 0},
        {10, 300, 11, 29}, {3, 1000, 2, 97},  {11, 512, -1, 0},   {255, 512, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.raw));
        for (int p = 0; p < kAudioUiPositions; ++p)
            audio_volume_set(p, 77);
        page_calls_clear();
        peer.pump();
        poll();  // the peer's echoes of the sets above are applied before the fader moves
        peer.clear_received();
        fader_event_put(static_cast<uint8_t>(c.index), static_cast<uint8_t>(c.raw & 0xFF),
                        static_cast<uint8_t>(c.raw >> 8));
        for (int p = 0; p < kAudioUiPositions; ++p)
            EXPECT_EQ(audio_volume_get(p), p == c.position ? c.level : 77) << "position " << p;
        if (c.position >= 0) {
            EXPECT_EQ(adc_value_get(c.index), c.raw);
        } else {
            EXPECT_TRUE(page_calls().empty());
            peer.pump();
            EXPECT_TRUE(peer.received().empty());
        }
    }
}

TEST_F(KeypadTest, KeyTestModeRoutesFadersAndTheTbarToTheKeyTestLabel) {
    PanelScreensSession screens;
    start_task();
    key_test_mode_set(true);
    lv_obj_t* label = panel_screens().setting_key_test_label;
    struct Case {
        const char* name;
        void (*put)();
        const char* label;
    };
    const Case cases[] = {
        {"rocker up-left leaves the label", [] { rocker_event_put(0x10, 3, 3); }, ""},
        {"fader 3 at 512", [] { fader_event_put(3, 0x00, 0x02); }, "AUDIO_3:51"},
        {"t-bar at 700", [] { tbar_event_put(1, 700 & 0xFF, 700 >> 8); }, "T-Bar:700"},
        {"PVW-1 released", [] { keypad_key_event_put(51, 2, 1); }, "PVW-1"},
        {"rocker right", [] { rocker_event_put(0x01, 3, 0); }, "ROCKER_RIGHT"},
        {"encoder 1", [] { rotary_encoder_event_put(1, 1, 2); }, "FOCUS_NEAR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lv_label_set_text(label, "");
        c.put();
        pass_after(kRockerStepMs);
        EXPECT_STREQ(lv_label_get_text(label), c.label);
    }
    // The level still follows the fader; nothing reached the dispatch.
    EXPECT_EQ(audio_volume_get(2), 50);
    EXPECT_EQ(encoder_pending_take().key_value, 0u);
    EXPECT_EQ(tbar_position_get(), 700);
    EXPECT_EQ(tbar_state_get(), 1);
}

TEST_F(KeypadTest, KeyTestModeEndRestoresTheLedsASecondLater) {
    key_test_mode_set(true);
    EXPECT_TRUE(key_test_mode_get());
    key_test_mode_set(false);
    EXPECT_FALSE(key_test_mode_get());
    advance(kKeyTestLedRestoreMs - 1);
    timers();
    EXPECT_TRUE(keypad_led_frames().empty());
    advance(1);
    timers();
    const auto frames = keypad_led_frames(0x24);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].d1, 0xFF);
    EXPECT_EQ(frames[0].payload.size(), 334u);
}

// The forwarders skip the task's checks: the dispatch takes an event in key-test mode, the
// key-test page one outside it (and then only switches the mode off again).
TEST_F(KeypadTest, ForwardersReachTheDispatchAndTheKeyTestPage) {
    PanelScreensSession screens;
    lv_obj_t* label = panel_screens().setting_key_test_label;
    struct Case {
        const char* name;
        bool key_test;
        bool (*forward)();
        bool answer;
        uint32_t pending_key;  // the dispatch's pending encoder event; 0: none
        const char* label;
    };
    const Case cases[] = {
        {"ENTER to the dispatch in key-test mode", true,
         [] {
             return keypad_forward_dispatch(PanelKeyEvent{kKeyEnter, 2, 5});
         },
         true, kKeyEnter, ""},
        {"PVW-2 release by values: left to the key actions", false,
         [] { return keypad_forward_dispatch_values(52, 1, 1); }, false, 0, ""},
        {"encoder turn by values", false,
         [] { return keypad_forward_dispatch_values(kKeyEncoderRight, 2, 3); }, true,
         kKeyEncoderRight, ""},
        {"PVW-1 to the key-test page", true,
         [] {
             return keypad_forward_key_test(PanelKeyEvent{51, 1, 1});
         },
         true, 0, "PVW-1"},
        {"T-bar by values", true, [] { return keypad_forward_key_test_values(kKeyTbar, 1, 700); },
         true, 0, "T-Bar:700"},
        {"key-test page outside the mode shows nothing", false,
         [] { return keypad_forward_key_test_values(51, 1, 1); }, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        key_test_mode_set(c.key_test);
        lv_label_set_text(label, "");
        EXPECT_EQ(c.forward(), c.answer);
        EXPECT_EQ(encoder_pending_take().key_value, c.pending_key);
        EXPECT_STREQ(lv_label_get_text(label), c.label);
        EXPECT_EQ(key_test_mode_get(), c.key_test);
    }
    keypad_spare_flag_set(0xA5);
    EXPECT_EQ(keypad_spare_flag_get(), 0xA5);
    keypad_state_reset();
    EXPECT_EQ(keypad_spare_flag_get(), 0);
}

// The board's T-bar-mode frame, the remote T-bar command and the T-bar's own end run one
// operation: 500 ms later the layers are read and checked again, and the bar's manual take ends
// with a take only when the bar left its end and reached the other (the alpha past half-way):
// brought back to the end it left, or with no manual take begun, nothing is taken.
TEST_F(KeypadTest, TbarModeExitFromTheBoard) {
    struct Case {
        const char* what;
        std::vector<int> levels;  // after the board's manual take start; none: no start at all
        bool started;
        bool takes;
    };
    const Case cases[] = {
        {"to the other end", {512, 1024}, true, true},
        {"near the other end (noise)", {1000}, true, true},
        {"back to the end it left", {512, 0}, true, false},
        {"started, not moved", {}, true, false},
        {"no manual take", {}, false, false},
    };
    // The board's take and alpha frames reach the takes as the program wires them.
    const BoardTakeOps before = board_take_ops();
    BoardTakeOps ops;
    ops.program_take = [](uint8_t mode) { program_take(mode); };
    ops.manual_take_start = SetManualTakeStart;
    ops.manual_alpha = [](uint32_t level) { SetManualAlpha(static_cast<int>(level)); };
    board_take_ops_set(ops);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        takes_state_reset();
        LinkFrame start{0, 7, 0x78, 0, 0, 2, 0, 0};
        if (c.started) board_frame_handler(uart_link(0), start);
        for (int level : c.levels) {
            LinkFrame alpha{
                0, 8, 0x78, 8, static_cast<uint8_t>(level), static_cast<uint8_t>(level >> 8), 0, 0};
            board_frame_handler(uart_link(0), alpha);
        }
        peer.pump();
        peer.clear_received();
        testing::internal::CaptureStdout();
        LinkFrame exit{0, 9, 0x78, 0, 0, 3, 0, 0};
        board_frame_handler(uart_link(0), exit);
        // The line ends in a carriage return alone.
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("FPGA EXIT T-BAR MODE\r"), std::string::npos) << out;
        EXPECT_EQ(out.find("FPGA EXIT T-BAR MODE\r\n"), std::string::npos) << out;
        EXPECT_TRUE(soft_timer_armed(tbar_take_end));
        advance(kTbarExitFollowUpMs - 1);
        timers();
        peer.pump();
        EXPECT_TRUE(peer.received(120, 0).empty());
        advance(1);
        timers();
        peer.pump();
        const auto takes = peer.received(120, 0);
        ASSERT_EQ(takes.size(), c.takes ? 1u : 0u);
        if (c.takes) {
            EXPECT_EQ(data_of(takes[0]), (Data4{0, 0, 4, 0}));
        }
        EXPECT_EQ(manual_take_running(), c.started && !c.takes);
        EXPECT_EQ(peer.received(241, 0).size(), 2u);  // both layers read again
        peer.clear_received();
    }
    board_take_ops_set(before);
}

// The board frame, the remote T-bar command and the end of the T-bar's travel reach the same
// operation.
TEST_F(KeypadTest, TbarModeExitIsOneOperation) {
    EXPECT_EQ(device_hooks().tbar_mode_exit, &tbar_mode_exit);
    EXPECT_EQ(remote_hooks().tbar_mode_exit, &tbar_mode_exit);
    EXPECT_EQ(mixer_hooks().tbar_mode_exit, &tbar_mode_exit);
    // The T-bar at its end arms it 50 ms later.
    tbar_position_set(0);
    tbar_position_set(1024);
    EXPECT_TRUE(soft_timer_armed(tbar_mode_exit));
    EXPECT_EQ(tbar_position_get(), 1024);
}

}  // namespace
