// The key test of the settings screen: what the key-test label shows for each event.
#include "panelui/panel/key_test.h"

#include <gtest/gtest.h>

#include "panelui/panel/key_led_updaters.h"
#include "panelui/panel/panel_screens.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/tests/support/panel_fixture.h"

using namespace panel_testing;

namespace {

using KeyTestPage = PanelTest;

// Feeds events straight to the key-test handler with the mode on, so no dispatch or active screen
// takes part; the handler has to return true even for codes that leave the label alone.
TEST_F(KeyTestPage, LabelShowsTheKeyOrTheValue) {
    PanelScreensSession session;
    lv_obj_t* label = panel_screens().setting_key_test_label;
    key_test_mode_set(true);
    struct Case {
        uint32_t code, state, step;
        const char* shown;  // after the label was set to "-"
    };
    // AUDIO readings show a tenth of the step, rounded down and capped at 100: 512 gives 51, 1009
    // gives 100, 4000 still gives 100. T-Bar shows its step unscaled. The three rows for key 51
    // differ only in state and must read the same.
    const Case cases[] = {
        {91, 1, 512, "AUDIO_3:51"},
        {91, 1, 1005, "AUDIO_3:100"},
        {91, 1, 1009, "AUDIO_3:100"},
        {91, 1, 1023, "AUDIO_3:100"},
        {89, 1, 0, "AUDIO_1:0"},
        {98, 1, 4000, "AUDIO_10:100"},
        {99, 1, 700, "T-Bar:700"},
        {51, 2, 1, "PVW-1"},
        {51, 1, 1, "PVW-1"},
        {51, 8, 1, "PVW-1"},
        {20, 2, 1, "CUSTOM_10"},
        {48, 2, 1, "PGM_STILL"},
        {59, 2, 1, "PST-FTB"},
        {74, 2, 1, "ROCKEY_ENTER"},
        {88, 2, 3, "FOCUS_NEAR"},
        {83, 2, 1, "-"},
        {86, 1, 1, "-"},
        {0, 2, 1, "-"},
        {100, 2, 1, "-"},
        {160, 2, 1, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code * 100000 + c.step);
        // Without this reset, a code that writes nothing would still show the previous case's
        // text.
        lv_label_set_text(label, "-");
        EXPECT_TRUE(menu_test_process_key_callback(PanelKeyEvent{c.code, c.state, c.step}, c.step));
        EXPECT_STREQ(lv_label_get_text(label), c.shown);
    }
    // Events handled while the mode is on must leave the LED restore timer unarmed.
    EXPECT_FALSE(soft_timer_armed(key_leds_restore));
}

TEST_F(KeyTestPage, AnEventAfterTheModeEndedReArmsTheLedRestore) {
    PanelScreensSession session;
    lv_obj_t* label = panel_screens().setting_key_test_label;
    lv_label_set_text(label, "-");
    key_test_mode_set(true);
    key_test_mode_set(false);
    advance(600);
    // With the mode off the event is still consumed, but the label keeps its text.
    EXPECT_TRUE(menu_test_process_key_callback(PanelKeyEvent{51, 2, 1}, 1));
    EXPECT_STREQ(lv_label_get_text(label), "-");
    EXPECT_FALSE(key_test_mode_get());
    // Re-armed: the restore comes 1000 ms after the late event, not after the mode's end.
    advance(kKeyTestLedRestoreMs - 1);
    // Now 1599 ms after the mode ended, so a restore still timed from that moment would already be
    // due.
    timers();
    EXPECT_TRUE(keypad_led_frames().empty());
    advance(1);
    timers();
    // Exactly one frame: the late event moves the pending restore instead of adding a second.
    EXPECT_EQ(keypad_led_frames(0x24).size(), 1u);
}

}  // namespace
