// The microphone page against the fake mixer peer and the audio-effect board's captured link:
// LINE IN's port gain and its enable, microphone gain steps, the three microphone types, source
// stepping, the Advanced indicators and the dirty timer; and the operations nothing calls yet
// (panels by number, the entered flag, the left-panel reset).
#include "panelui/gui/pages/page_audio_advanced.h"

#include "panelui/gui/pages/page_audio.h"
#include "panelui/gui/pages/page_audio_effect.h"
#include "panelui/mixer/audio_board.h"
#include "panelui/mixer/audio_mix.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/tests/support/audio_pages_fixture.h"

using audio_testing::AudioPagesTest;
using panel_testing::BoardFrame;

namespace {

// The tests share one path: put values in the mixer model, open the page for a source, click a
// widget, then compare the stored value, the label and the captured board frames. Sources are
// numbered 4 for MIC 1, 5 for MIC 2 and 6 for LINE IN, while the effect blocks count channels from
// 0, so source 6 is channel 2.
class AudioAdvancedPage : public AudioPagesTest {
  protected:
    // The source is selected before the screen is shown, so the page loads for it. The frames are
    // cleared last, so a test counts only what its own clicks send and not what the setup or the
    // page load sent.
    void open(int source) {
        page_audio_selected_input_set(source);
        show(ui->audio_advanced_scr);
        frames_clear();
    }
    // Frames of one command (and sub-code d0).
    std::vector<BoardFrame> board(uint8_t cmd, int d0 = -1) {
        // Matches keep the order in which they were sent, so a test can index them. A negative d0
        // accepts every sub-code of the command.
        std::vector<BoardFrame> out;
        for (const BoardFrame& f : board_frames())
            if (f.cmd == cmd && (d0 < 0 || f.d0 == d0)) out.push_back(f);
        return out;
    }
};

TEST_F(AudioAdvancedPage, LineInPlusAt12dBStaysButEnablesThePortGain) {
    // Port gain is stored in hundredths of a dB, so 1200 is 12 dB. The enable, variable 0, starts
    // off, which leaves it as the one stored value that the plus click can change.
    AudioEffect_SetGainVar(2, 2, 1200);
    AudioEffect_SetGainVar(2, 0, 0);
    open(kAudioSourceLineIn);
    EXPECT_TRUE(hidden(ui->audio_advanced_mic_type_cont));
    EXPECT_FALSE(hidden(ui->audio_advanced_line_in_cont));
    EXPECT_EQ(text(ui->audio_advanced_gain_value_label), "12 dB");
    click(ui->audio_advanced_gain_plus_imgbtn);
    EXPECT_EQ(audio_gain_var_get(2, 2), 1200);
    EXPECT_EQ(audio_gain_var_get(2, 0), 1);
    const auto writes = board(0xF0, 0x80);
    // The gain is sent even though it did not change, and it goes out ahead of the enable. ASSERT
    // stops the test here if the count is wrong, because the next checks index both frames.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].d1, 0x02) << "port gain of channel 2";
    // The payload is the variable number, the value with its low byte first, and a sum of those
    // bytes. 1200 is 0x04B0, so it travels as B0 04, and 0x02 + 0xB0 + 0x04 gives 0xB6.
    EXPECT_EQ(writes[0].payload, (std::vector<uint8_t>{2, 0xB0, 0x04, 0xB6}));
    EXPECT_EQ(writes[1].payload, (std::vector<uint8_t>{0, 1, 0, 1}));
    EXPECT_EQ(text(ui->audio_advanced_gain_value_label), "12 dB");
    EXPECT_EQ(focused(), ui->audio_advanced_gain_plus_imgbtn) << "the Gain panel was entered";

    // Saved by the auto-save no sooner than 2000 ms after the last change.
    EXPECT_TRUE(soft_timer_armed(audio_board_dirty_timer_cb));
    // One click is 100 units, or 1 dB. The frame count below is cumulative, since nothing clears
    // the capture in between: two frames from the plus click and one from this click.
    click(ui->audio_advanced_gain_minus_imgbtn);
    EXPECT_EQ(audio_gain_var_get(2, 2), 1100);
    EXPECT_EQ(board(0xF0, 0x80).size(), 3u) << "the enable is on already";
    // The two times stand on either side of the limit: one millisecond early must leave the dirty
    // flag at 0.
    run_timers_at(1999);
    EXPECT_EQ(audio_board_dirty_get(), 0);
    run_timers_at(2000);
    EXPECT_EQ(audio_board_dirty_get(), 1);
}

TEST_F(AudioAdvancedPage, LineInGainStopsAtMinus60) {
    // This is the lower bound in hundredths of a dB. Another step would give -6100, so an
    // unchanged value proves the clamp.
    AudioEffect_SetGainVar(2, 2, -6000);
    open(kAudioSourceLineIn);
    click(ui->audio_advanced_gain_minus_imgbtn);
    EXPECT_EQ(audio_gain_var_get(2, 2), -6000);
    EXPECT_EQ(text(ui->audio_advanced_gain_value_label), "-60 dB");
}

TEST_F(AudioAdvancedPage, MicGainStepsStopAt0And15) {
    struct Case {
        int start;
        bool plus;
        int step;
        const char* label;
    };
    // Microphone gain is a step from 0 to 15 worth 3 dB each, so step 6 reads 18 dB and step 15
    // reads 45 dB. The rows press against each end, step onto each end, and take one ordinary step
    // in the middle.
    const Case cases[] = {
        {0, false, 0, "0 dB"},   {1, false, 0, "0 dB"}, {15, true, 15, "45 dB"},
        {14, true, 15, "45 dB"}, {5, true, 6, "18 dB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        audio_mic_gain_set(4, c.start);
        open(4);
        click(c.plus ? ui->audio_advanced_gain_plus_imgbtn : ui->audio_advanced_gain_minus_imgbtn);
        EXPECT_EQ(audio_mic_gain_get(4), c.step);
        EXPECT_EQ(text(ui->audio_advanced_gain_value_label), c.label);
        const auto gains = board(0x81, 6);
        // One frame is expected even in the rows where the gain is already at its stop, so a click
        // at the limit still sends the current step.
        ASSERT_EQ(gains.size(), 1u) << "both microphone gains go to the board";
        EXPECT_EQ(gains[0].d1, c.step);
        // Going to another screen makes the open() of the next pass a real screen change, so the
        // page loads again with the new start value.
        show(ui->home_scr);
    }
}

TEST_F(AudioAdvancedPage, MicrophoneTypes) {
    struct Case {
        lv_obj_t* ScreenSet::*button;
        int type;
        std::vector<int> phantom_and_mode;  // the 0x81 frames' sub-codes and values, or none
    };
    // The list is pairs of sub-code and value in sending order: sub-code 1 carries phantom power
    // and sub-code 4 the mode. A condenser switches phantom on, a dynamic microphone switches it
    // off, and both then send mode 2. An instrument sends neither.
    const Case cases[] = {
        {&ScreenSet::audio_advanced_condenser_btn, 2, {1, 1, 4, 2}},
        {&ScreenSet::audio_advanced_dynamic_btn, 1, {1, 0, 4, 2}},
        {&ScreenSet::audio_advanced_instrument_btn, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Phantom power starts on, so the dynamic row shows it being switched off and the
        // instrument row shows it being kept. Type 3 belongs to none of the three buttons, so each
        // click is a change. Phantom power is addressed by input number 1, the type by source
        // number 5; both mean MIC 2.
        audio_board_phantom_power_set(1, 1);
        audio_input_type_set(5, 3);
        open(5);
        click(ui->*c.button);
        EXPECT_EQ(audio_input_type_get(5), c.type);
        std::vector<int> got;
        for (const BoardFrame& f : board(0x81))
            if (f.d0 == 1 || f.d0 == 4) {
                EXPECT_EQ(f.d1, 1) << "MIC 2 is input 1";
                got.push_back(f.d0);
                got.push_back(f.d2);
            }
        EXPECT_EQ(got, c.phantom_and_mode);
        if (c.type == 0) {
            EXPECT_EQ(audio_board_phantom_power_get(1), 1) << "left as it was";
        }
        // Exactly one box may be green, the one for the clicked type; the nested conditional gives
        // each box its type. Comparing the packed colours makes both sides go through the same
        // conversion to the display's colour depth.
        for (lv_obj_t* box : {ui->audio_advanced_condenser_cont, ui->audio_advanced_dynamic_cont,
                              ui->audio_advanced_instrument_cont}) {
            const bool lit =
                lv_obj_get_style_bg_color(box, LV_PART_MAIN).full == lv_color_hex(0x21CB7F).full;
            EXPECT_EQ(lit, box == ui->audio_advanced_condenser_cont ? c.type == 2
                           : box == ui->audio_advanced_dynamic_cont ? c.type == 1
                                                                    : c.type == 0);
        }
        show(ui->home_scr);
    }
}

TEST_F(AudioAdvancedPage, SourceSteppingWrapsAndRetitles) {
    // The sources form a ring from 4 to 6, so stepping past either end lands on the other.
    EXPECT_EQ(page_audio_advanced_next_source(6), 4);
    EXPECT_EQ(page_audio_advanced_prev_source(4), 6);
    open(kAudioSourceLineIn);
    EXPECT_EQ(text(ui->audio_advanced_channel_label), "LINE IN");
    click(ui->audio_advanced_right_btn);
    EXPECT_EQ(page_audio_selected_input_get(), 4);
    EXPECT_EQ(text(ui->audio_advanced_channel_label), "MIC 1");
    // The arrow keeps the focus through the source change, so it can be pressed again at once.
    EXPECT_EQ(focused(), ui->audio_advanced_right_btn);
    // From MIC 1 the first click goes back past the start to LINE IN, source 6, and the second
    // goes on to source 5.
    click(ui->audio_advanced_left_btn);
    click(ui->audio_advanced_left_btn);
    EXPECT_EQ(page_audio_selected_input_get(), 5);
    EXPECT_EQ(text(ui->audio_advanced_channel_label), "MIC 2");
}

TEST_F(AudioAdvancedPage, AdvancedIndicatorsAndNoNoiseReductionOnLineIn) {
    // Only channel 0 gets its echo switched on. LINE IN's echo is left alone, so the last check of
    // this test can tell whether the page reads the channel of the new source.
    audio_echo_var_set(0, 0, 1);
    audio_board_denoise_enable_set(0, 1);
    open(4);
    // Moving the focus to the button is enough to swap the panels; no click is needed.
    lv_group_focus_obj(ui->audio_advanced_effects_btn);
    EXPECT_FALSE(hidden(ui->audio_advanced_effects_cont));
    EXPECT_TRUE(hidden(ui->audio_advanced_gain_cont));
    const auto lit = [](lv_obj_t* box) {
        return lv_obj_get_style_bg_color(box, LV_PART_MAIN).full == lv_color_hex(0x21CB7F).full;
    };
    EXPECT_TRUE(lit(ui->audio_advanced_echo_cont));
    EXPECT_TRUE(lit(ui->audio_advanced_denoise_cont));
    EXPECT_FALSE(lit(ui->audio_advanced_reverb_cont));
    EXPECT_FALSE(hidden(ui->audio_advanced_denoise_btn));

    click(ui->audio_advanced_left_btn);  // MIC 1 -> LINE IN, Advanced stays in front
    EXPECT_EQ(page_audio_selected_input_get(), kAudioSourceLineIn);
    EXPECT_FALSE(hidden(ui->audio_advanced_effects_cont));
    // Noise reduction exists for the microphone inputs only, so its button has to go when LINE IN
    // is selected.
    EXPECT_TRUE(hidden(ui->audio_advanced_denoise_btn));
    EXPECT_FALSE(lit(ui->audio_advanced_echo_cont)) << "LINE IN's own echo is off";
}

TEST_F(AudioAdvancedPage, EffectButtonOpensTheEffectPageAndTheReturnFocusesAdvanced) {
    open(5);
    click(ui->audio_advanced_effects_btn);
    click(ui->audio_advanced_reverb_btn);
    // The screen change takes effect while the harness runs, so the active screen is read only
    // afterwards.
    hx->run(20);
    ASSERT_EQ(lv_scr_act(), ui->audio_effect_scr);
    EXPECT_EQ(page_audio_effect_type_get(), kAudioEffectReverb);
    EXPECT_EQ(text(ui->audio_effect_title_label), "Reverb");
    click(ui->audio_effect_back_btn);
    hx->run(20);
    ASSERT_EQ(lv_scr_act(), ui->audio_advanced_scr);
    EXPECT_EQ(focused(), ui->audio_advanced_effects_btn);
    // The panel must match the focused menu button after the return, so Advanced and not Gain has
    // to be showing.
    EXPECT_FALSE(hidden(ui->audio_advanced_effects_cont));
}

// Operations no widget reaches yet.
TEST_F(AudioAdvancedPage, PanelsEnteredByNumber) {
    open(4);
    // Panel 0 is Gain. Entering it fills the default group with the three type buttons, minus,
    // plus and back, which makes six.
    page_audio_advanced_panel_enter(0);
    EXPECT_TRUE(page_audio_advanced_right_entered());
    EXPECT_EQ(lv_group_get_obj_count(lv_group_get_default()), 6u) << "types, minus, plus, back";
    page_audio_advanced_panel_enter(1);
    lv_group_t* g = lv_group_get_default();
    EXPECT_EQ(lv_group_get_obj_count(g), 6u) << "five effects, back";
    // Both panels put six objects in the group, so the count cannot tell them apart. Membership
    // does: the equaliser button must be in and the condenser button out.
    EXPECT_EQ(lv_obj_get_group(ui->audio_advanced_eq_btn), g);
    EXPECT_EQ(lv_obj_get_group(ui->audio_advanced_condenser_btn), nullptr);
    // A number outside 0 and 1 must leave the group as the last valid call filled it.
    page_audio_advanced_panel_enter(2);
    EXPECT_EQ(lv_obj_get_group(ui->audio_advanced_eq_btn), g) << "no third panel";
    EXPECT_EQ(lv_group_get_obj_count(g), 6u);
}

// With the flag cleared, a type click enters the Gain panel first and keeps its focus.
TEST_F(AudioAdvancedPage, EnteredFlagClearedAndLeftReset) {
    open(5);
    // Entering the panel first and then clearing the flag gives a state where the group holds the
    // Gain panel but the page no longer counts it as entered.
    page_audio_advanced_panel_enter(0);
    page_audio_advanced_right_entered_clear();
    EXPECT_FALSE(page_audio_advanced_right_entered());
    click(ui->audio_advanced_dynamic_btn);
    EXPECT_TRUE(page_audio_advanced_right_entered());
    EXPECT_EQ(focused(), ui->audio_advanced_dynamic_btn);

    // The reset clears the flag, refills the group with the five objects of the left side and
    // focuses the object passed in. It must not step the source, although that object is an arrow;
    // the label check covers this.
    page_audio_advanced_left_reset_focus(ui->audio_advanced_right_btn);
    EXPECT_FALSE(page_audio_advanced_right_entered());
    EXPECT_EQ(focused(), ui->audio_advanced_right_btn);
    EXPECT_EQ(lv_group_get_obj_count(lv_group_get_default()), 5u);
    EXPECT_EQ(text(ui->audio_advanced_channel_label), "MIC 2");
}

}  // namespace
