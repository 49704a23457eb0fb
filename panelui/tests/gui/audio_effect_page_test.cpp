// The audio effect page against the audio-effect board's captured link: item bounds and scales,
// held minus and plus cadence, encoder steps, the editing panel with its ENTER, Delay and Max
// Delay holding each other, enables and covers, resets, the effect arrows, noise reduction, and
// the operations nothing calls yet (slider editing, slider group, panel hide, slider refresh).
#include "panelui/gui/pages/page_audio_effect.h"

#include "panelui/devices/device_hooks.h"
#include "panelui/gui/pages/page_audio.h"
#include "panelui/gui/pages/page_audio_advanced.h"
#include "panelui/mixer/audio_board.h"
#include "panelui/tests/support/audio_pages_fixture.h"

using audio_testing::AudioPagesTest;
using panel_testing::BoardFrame;

namespace {

// The key hook below captures nothing, so it collects into this namespace variable. Each event
// adds three numbers: key, state and step.
std::vector<int> g_keys;

// Source and effect type together decide what the page shows, and each test picks both through
// open(). The fixture also replaces the keypad hook, so keys queued by the page are recorded and
// can be compared.
class AudioEffectPage : public AudioPagesTest {
  protected:
    void SetUp() override {
        AudioPagesTest::SetUp();
        // The copy is taken after the base setup, so it holds whatever hooks that left in place.
        // TearDown puts them back before the base tears down, and the recording hook does not
        // reach later tests.
        saved = device_hooks();
        g_keys.clear();
        device_hooks().keypad_key_event_put = [](uint8_t key, uint8_t state, uint8_t step) {
            g_keys.insert(g_keys.end(), {key, state, step});
        };
    }
    void TearDown() override {
        device_hooks() = saved;
        AudioPagesTest::TearDown();
    }
    void open(int source, int type) {
        // Both choices are made before the screen is shown, because the page fills its items on
        // loading. Clearing the frames last leaves only those caused by the test.
        page_audio_selected_input_set(source);
        page_audio_effect_type_set(type);
        show(ui->audio_effect_scr);
        frames_clear();
    }
    std::vector<BoardFrame> board(uint8_t cmd, int d0 = -1) {
        std::vector<BoardFrame> out;
        for (const BoardFrame& f : board_frames())
            if (f.cmd == cmd && (d0 < 0 || f.d0 == d0)) out.push_back(f);
        return out;
    }
    DeviceHooks saved;
};

TEST_F(AudioEffectPage, EqualiserGainsHoldTheirBoundsInStoredUnits) {
    // Equaliser gains are stored in 1/256 dB, so 3072 / 256 is 12 dB, the upper bound.
    audio_eq_var_set(0, 7, 0, 3072);  // Low Gain 12 dB
    open(4, kAudioEffectEq);
    EXPECT_EQ(text(ui->audio_effect_item6_value_label), "12dB");
    EXPECT_EQ(text(ui->audio_effect_item6_name_label), "Low Gain");
    click(ui->audio_effect_item6_plus_imgbtn);  // CLICKED alone steps nothing
    send(ui->audio_effect_item6_plus_imgbtn, LV_EVENT_PRESSED);
    EXPECT_EQ(audio_eq_var_get(0, 7, 0), 3072);
    // The value is changed behind the page's back and the page is not refreshed. The next press
    // must therefore work from the stored value and not from the 12 dB still on display.
    audio_eq_var_set(0, 7, 0, -3072);
    send(ui->audio_effect_item6_minus_imgbtn, LV_EVENT_PRESSED);
    EXPECT_EQ(audio_eq_var_get(0, 7, 0), -3072);
    send(ui->audio_effect_item6_plus_imgbtn, LV_EVENT_PRESSED);
    // One step is 256 units, or 1 dB: -3072 + 256 = -2816, which is -11 dB. Label and arc use
    // whole dB, only the store uses the fine units.
    EXPECT_EQ(audio_eq_var_get(0, 7, 0), -2816);
    EXPECT_EQ(text(ui->audio_effect_item6_value_label), "-11dB");
    EXPECT_EQ(lv_arc_get_value(ui->audio_effect_item6_arc), -11);
    EXPECT_EQ(lv_arc_get_min_value(ui->audio_effect_item6_arc), -12);
    // Band 0's gain is variable 5 x 0 + 7 of channel 0's equaliser (control 0x10).
    const auto writes = board(0xF0, 0x80);
    // Several presses may have sent frames, so the last one is examined. The emptiness check has
    // to come first, because back() on an empty vector is undefined.
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().d1, 0x10);
    EXPECT_EQ(writes.back().payload[0], 7);
}

TEST_F(AudioEffectPage, EchoAttenuationIsStoredInTenthsAndShownAsItsMagnitude) {
    open(5, kAudioEffectEcho);
    // Source 5 is channel 1. -200 tenths is -20 dB; the arc cannot run backwards through negative
    // values, so it shows the magnitude 20 on a scale of 0 to 90.
    EXPECT_EQ(audio_echo_var_get(1, 2), -200) << "the reset value";
    EXPECT_EQ(text(ui->audio_effect_item2_value_label), "-20dB");
    EXPECT_EQ(lv_arc_get_min_value(ui->audio_effect_item2_arc), 0);
    EXPECT_EQ(lv_arc_get_max_value(ui->audio_effect_item2_arc), 90);
    EXPECT_EQ(lv_arc_get_value(ui->audio_effect_item2_arc), 20);
    // Minus lowers the stored level by 10 tenths, from -20 to -21 dB, so the magnitude on the arc
    // grows.
    send(ui->audio_effect_item2_minus_imgbtn, LV_EVENT_PRESSED);
    EXPECT_EQ(audio_echo_var_get(1, 2), -210);
    // Cutoff 7500 Hz on 0-200, Delay 400 ms on 0-300.
    EXPECT_EQ(lv_arc_get_value(ui->audio_effect_item1_arc), 75);
    // The arc counts in steps of 100 Hz, so its end at 200 stands for 20000 Hz.
    EXPECT_EQ(lv_arc_get_max_value(ui->audio_effect_item1_arc), 200);
    // The delay arc counts in steps of 10 ms: 400 ms shows as 40, and the end at 300 stands for
    // 3000 ms.
    EXPECT_EQ(lv_arc_get_value(ui->audio_effect_item3_arc), 40);
    EXPECT_EQ(lv_arc_get_max_value(ui->audio_effect_item3_arc), 300);
}

TEST_F(AudioEffectPage, HeldHighBellMinusCadence) {
    audio_eq_var_set(0, 5, 2, 5000);
    open(4, kAudioEffectEq);
    lv_obj_t* minus = ui->audio_effect_item1_minus_imgbtn;
    struct Step {
        lv_event_code_t code;
        int repeat;
        int after;
    };
    // A press steps at once, and after that every fourth PRESSING event steps again at the current
    // speed. That speed is 1 Hz at first, 50 Hz after LONG_PRESSED and 500 Hz after a repeat, and
    // the event that raises it also steps: 4998 - 50 = 4948, 4898 - 500 = 4398. The step from 2398
    // would give 1898 and is held at the bound.
    const Step steps[] = {
        {LV_EVENT_PRESSED, 1, 4999},
        {LV_EVENT_PRESSING, 3, 4999},  // counted
        {LV_EVENT_PRESSING, 1, 4998},  // the fourth steps at level 0
        {LV_EVENT_LONG_PRESSED, 1, 4948},
        {LV_EVENT_PRESSING, 4, 4898},
        {LV_EVENT_LONG_PRESSED_REPEAT, 1, 4398},
        {LV_EVENT_PRESSING, 4, 3898},
        {LV_EVENT_LONG_PRESSED_REPEAT, 3, 2398},
        {LV_EVENT_LONG_PRESSED_REPEAT, 1, 2000},  // never below 2000 Hz
        {LV_EVENT_PRESSING, 8, 2000},
        {LV_EVENT_CLICKED, 1, 2000},
    };
    // The rows continue from each other's value, so their order matters. Events are sent directly,
    // which keeps the cadence independent of the input device's timing.
    for (const Step& s : steps) {
        for (int i = 0; i < s.repeat; ++i)
            send(minus, s.code);
        EXPECT_EQ(audio_eq_var_get(0, 5, 2), s.after) << lvgl_testkit::EventLog::code_name(s.code);
    }
    EXPECT_EQ(page_audio_effect_speed_level(), 0) << "a click starts slow again";
    EXPECT_EQ(text(ui->audio_effect_item1_value_label), "2000Hz");
}

TEST_F(AudioEffectPage, EditingPanelQueuesEnterAndHoldsMaxDelayAtDelay) {
    open(4, kAudioEffectEcho);  // Delay 400, Max Delay 1000
    click(ui->audio_effect_item4_btn);
    EXPECT_TRUE(page_audio_effect_item_panel_is_shown());
    // Opening the panel queues one ENTER key event. The slider only has the focus at this point;
    // the ENTER is what puts the group into editing, so that turning the encoder changes the
    // value.
    EXPECT_EQ(g_keys, (std::vector<int>{kEnterKey, 1, 1}));
    EXPECT_EQ(text(ui->audio_effect_item_name_label), "Max Delay");
    EXPECT_EQ(lv_slider_get_max_value(ui->audio_effect_item_slider), 3000);
    EXPECT_EQ(focused(), ui->audio_effect_item_slider);
    lv_group_t* g = lv_group_get_default();
    // With the slider alone in the group, moving on comes back to it. The encoder cannot leave the
    // panel for a widget behind it.
    lv_group_focus_next(g);
    EXPECT_EQ(focused(), ui->audio_effect_item_slider) << "the slider alone";

    // 300 ms would put Max Delay below the Delay of 400 ms, so 400 is stored. The slider itself
    // has to be moved back too, and both labels must show the held value and not the one asked
    // for.
    slide(ui->audio_effect_item_slider, 300);
    EXPECT_EQ(audio_echo_var_get(0, 4), 400);
    EXPECT_EQ(lv_slider_get_value(ui->audio_effect_item_slider), 400);
    EXPECT_EQ(text(ui->audio_effect_item_value_label), "400ms");
    EXPECT_EQ(text(ui->audio_effect_item4_value_label), "400ms");

    // Closing the panel gives the item buttons their turn. Delay and Max Delay are both 400 now,
    // so any step that brings either past the other must be refused.
    click(ui->audio_effect_item_close_btn);
    EXPECT_FALSE(page_audio_effect_item_panel_is_shown());
    // Delay going up stops at Max Delay; Max Delay going down stops at Delay.
    send(ui->audio_effect_item3_plus_imgbtn, LV_EVENT_PRESSED);
    EXPECT_EQ(audio_echo_var_get(0, 3), 400);
    send(ui->audio_effect_item4_minus_imgbtn, LV_EVENT_PRESSED);
    EXPECT_EQ(audio_echo_var_get(0, 4), 400);
}

TEST_F(AudioEffectPage, EncoderStepsOnlyWhileTheEditingPanelShows) {
    audio_eq_var_set(0, 5, 2, 5000);
    open(4, kAudioEffectEq);
    // The return value tells the caller whether the page used the turn. 0 leaves it to the normal
    // focus movement, 1 means the value was stepped.
    EXPECT_EQ(page_audio_effect_encoder_plus(1), 0) << "closed: the turn moves the focus";
    EXPECT_EQ(audio_eq_var_get(0, 5, 2), 5000);
    click(ui->audio_effect_item1_btn);
    struct Case {
        bool plus;
        int count;
        int after;
    };
    // Rows run on from each other. Counts 1 and 2 move 1 Hz per count, so 2 takes 5001 to 5003.
    // Counts 3 to 5 move a flat 50 Hz, and from 6 up a flat 500 Hz, so even 40 takes 5053 only to
    // 5553.
    const Case cases[] = {{true, 1, 5001}, {true, 2, 5003},  {true, 3, 5053},  {true, 5, 5103},
                          {true, 6, 5603}, {false, 9, 5103}, {false, 4, 5053}, {true, 40, 5553}};
    for (const Case& c : cases) {
        const int used = c.plus ? page_audio_effect_encoder_plus(c.count)
                                : page_audio_effect_encoder_minus(c.count);
        EXPECT_EQ(used, 1);
        EXPECT_EQ(audio_eq_var_get(0, 5, 2), c.after) << c.count;
        // The slider has to follow each step, since the encoder changes the stored value without
        // going through the slider.
        EXPECT_EQ(lv_slider_get_value(ui->audio_effect_item_slider), c.after);
    }
    page_audio_effect_close_item_panel();  // the MENU key
    // Once the panel is closed the turn is no longer used, so it moves the focus again.
    EXPECT_EQ(page_audio_effect_encoder_minus(1), 0);
}

TEST_F(AudioEffectPage, ArrowsWrapTheEffectType) {
    struct Case {
        lv_obj_t* ScreenSet::*arrow;
        int from;
        int to;
        const char* title;
    };
    // The right arrow steps back, the left one on.
    const Case cases[] = {
        {&ScreenSet::audio_effect_right_btn, kAudioEffectEq, kAudioEffectDenoise,
         "Noise Reduction"},
        {&ScreenSet::audio_effect_left_btn, kAudioEffectDenoise, kAudioEffectEq, "Equalizer"},
        {&ScreenSet::audio_effect_left_btn, kAudioEffectEq, kAudioEffectReverb, "Reverb"},
        {&ScreenSet::audio_effect_right_btn, kAudioEffectVoice, kAudioEffectEcho, "Echo"},
    };
    // LINE IN is stepped through the same ring as a microphone, noise reduction included, although
    // the Advanced panel hides that button for it.
    for (int source : {4, kAudioSourceLineIn}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.title);
            open(source, c.from);
            click(ui->*c.arrow);
            EXPECT_EQ(page_audio_effect_type_get(), c.to);
            EXPECT_EQ(text(ui->audio_effect_title_label), c.title);
            EXPECT_EQ(focused(), ui->*c.arrow);
            // The noise reduction box replaces the items for that one type and has to be hidden
            // for the others.
            EXPECT_EQ(hidden(ui->audio_effect_denoise_cont), c.to != kAudioEffectDenoise);
            show(ui->home_scr);
        }
    }
}

TEST_F(AudioEffectPage, NoiseReductionSliderIsInertOnLineIn) {
    // LINE IN has no noise reduction level of its own. Input 0 gets a known level and enable, so
    // that any change leaking through from the LINE IN page would show.
    audio_board_denoise_level_set(0, 30);
    audio_board_denoise_enable_set(0, 1);
    open(kAudioSourceLineIn, kAudioEffectDenoise);
    EXPECT_EQ(lv_slider_get_value(ui->audio_effect_denoise_slider), 30) << "shows MIC 1";
    EXPECT_TRUE(lv_obj_has_state(ui->audio_effect_denoise_slider, LV_STATE_DISABLED));
    // The helper moves the slider in spite of its disabled state, so the page has to ignore the
    // change by itself: no level stored, no frame sent, and the knob put back to 30.
    slide(ui->audio_effect_denoise_slider, 80);
    EXPECT_EQ(audio_board_denoise_level_get(0), 30) << "MIC 1 keeps its level";
    EXPECT_TRUE(board(0x81).empty());
    EXPECT_EQ(lv_slider_get_value(ui->audio_effect_denoise_slider), 30);
    click(ui->audio_effect_enable_btn);
    EXPECT_EQ(audio_board_denoise_enable_get(0), 1) << "the enable is inert there too";

    show(ui->home_scr);
    audio_board_denoise_enable_set(1, 1);
    open(5, kAudioEffectDenoise);
    EXPECT_FALSE(lv_obj_has_state(ui->audio_effect_denoise_slider, LV_STATE_DISABLED));
    slide(ui->audio_effect_denoise_slider, 80);
    EXPECT_EQ(audio_board_denoise_level_get(1), 80);
    // The level goes out under sub-code 14 with the input number and then the value. Exactly one
    // frame may follow one slide.
    const auto sent = board(0x81, 14);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].d1, 1);
    EXPECT_EQ(sent[0].d2, 80);
}

TEST_F(AudioEffectPage, EnablesAndCovers) {
    open(4, kAudioEffectEq);
    EXPECT_TRUE(hidden(ui->audio_effect_items_veil_cont));
    // Each band has its own enable, variable 3, and M is band 1. Switching it off covers that band
    // alone and disables its items, among them 2 and 5; item 1 belongs to band 2 and stays usable.
    click(ui->audio_effect_band_m_btn);
    EXPECT_EQ(audio_eq_var_get(0, 3, 1), 0);
    EXPECT_FALSE(hidden(ui->audio_effect_band_m_veil_cont));
    EXPECT_TRUE(hidden(ui->audio_effect_band_h_veil_cont));
    for (lv_obj_t* b : {ui->audio_effect_item2_plus_imgbtn, ui->audio_effect_item5_minus_imgbtn,
                        ui->audio_effect_item2_btn})
        EXPECT_TRUE(lv_obj_has_state(b, LV_STATE_DISABLED));
    EXPECT_FALSE(lv_obj_has_state(ui->audio_effect_item1_plus_imgbtn, LV_STATE_DISABLED));
    // Variable 0 switches the whole equaliser. The cover then lies over all items and even those
    // of bands that are still on are disabled.
    click(ui->audio_effect_eq_power_btn);
    EXPECT_EQ(audio_eq_var_get(0, 0, 0), 0);
    EXPECT_FALSE(hidden(ui->audio_effect_items_veil_cont));
    EXPECT_TRUE(lv_obj_has_state(ui->audio_effect_item1_plus_imgbtn, LV_STATE_DISABLED));

    click(ui->audio_effect_left_btn);  // Reverb, off after its reset
    EXPECT_FALSE(hidden(ui->audio_effect_items_veil_cont));
    // Band M is still off in the equaliser, but its cover must not stay over another effect's
    // items.
    EXPECT_TRUE(hidden(ui->audio_effect_band_m_veil_cont));
    EXPECT_TRUE(hidden(ui->audio_effect_item6_cont)) << "reverb has five items";
    click(ui->audio_effect_enable_btn);
    EXPECT_EQ(audio_reverb_var_get(0, 0), 1);
    EXPECT_TRUE(hidden(ui->audio_effect_items_veil_cont));
    // Enabling the effect has to lift the disabled state as well as the cover, otherwise the items
    // would look usable and take no press.
    EXPECT_FALSE(lv_obj_has_state(ui->audio_effect_item1_plus_imgbtn, LV_STATE_DISABLED));
}

TEST_F(AudioEffectPage, ResetRestoresAndSendsTheBlock) {
    // 7 differs from the reset value of 50, so the reset has a visible effect. It is set before
    // the page opens so that the page loads it.
    audio_reverb_var_set(2, 1, 7);
    open(kAudioSourceLineIn, kAudioEffectReverb);
    EXPECT_EQ(text(ui->audio_effect_item1_value_label), "7%");
    click(ui->audio_effect_reset_imgbtn);
    EXPECT_EQ(audio_reverb_var_get(2, 1), 50);
    EXPECT_EQ(text(ui->audio_effect_item1_value_label), "50%");
    const auto writes = board(0xF0, 0x80);
    // The reset sends the block as a whole in one frame, not one frame per variable. The length is
    // 1 + 14 + 1 = 16.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].d1, 0x22) << "reverb of channel 2";
    EXPECT_EQ(writes[0].d2, 16) << "marker, 14 bytes, sum";
}

// Operations no widget or key reaches yet.
TEST_F(AudioEffectPage, SliderEditingOnlyWhileTheEncoderEditsIt) {
    open(4, kAudioEffectEq);
    lv_group_t* g = lv_group_get_default();
    EXPECT_FALSE(page_audio_effect_item_slider_editing());
    click(ui->audio_effect_item1_btn);
    EXPECT_FALSE(page_audio_effect_item_slider_editing()) << "ENTER not taken yet";
    // This does what the queued ENTER would do, as the recording hook only notes the key. Editing
    // counts only when the panel is shown and the group is in edit mode.
    lv_group_set_editing(g, true);
    EXPECT_TRUE(page_audio_effect_item_slider_editing());
    page_audio_effect_close_item_panel();
    EXPECT_FALSE(page_audio_effect_item_slider_editing());
    // The group's edit mode is switched off by hand, so that the test does not leave it on.
    lv_group_set_editing(g, false);
}

TEST_F(AudioEffectPage, SliderGroupAndPanelHiddenAlone) {
    open(4, kAudioEffectReverb);
    // This puts the slider alone into the default group without opening the panel.
    page_audio_effect_slider_group();
    EXPECT_EQ(lv_group_get_obj_count(lv_group_get_default()), 1u);
    EXPECT_EQ(lv_obj_get_group(ui->audio_effect_item_slider), lv_group_get_default());

    click(ui->audio_effect_item2_btn);
    ASSERT_TRUE(page_audio_effect_item_panel_is_shown());
    // Hiding does less than closing: the panel disappears but the number of the edited item stays.
    page_audio_effect_item_panel_hide();
    EXPECT_FALSE(page_audio_effect_item_panel_is_shown());
    EXPECT_EQ(page_audio_effect_item_panel_item(), 2) << "only hidden: the item is kept";
    // Unloading with the panel already hidden must work too and leave it hidden.
    page_audio_effect_unloaded();
    EXPECT_FALSE(page_audio_effect_item_panel_is_shown());
}

TEST_F(AudioEffectPage, DenoiseSliderRefreshAlone) {
    open(5, kAudioEffectDenoise);
    audio_board_denoise_level_set(1, 42);
    // Setting a slider from code sends no value-changed event in LVGL, so the stored level stays
    // 42 while the knob shows 0. Only the refresh can bring the two together again.
    lv_slider_set_value(ui->audio_effect_denoise_slider, 0, LV_ANIM_OFF);
    page_audio_effect_denoise_slider_refresh();
    EXPECT_EQ(lv_slider_get_value(ui->audio_effect_denoise_slider), 42);
}

}  // namespace
