// The audio mixer page against the fake mixer peer: source states (AFV, MIX, OFF) and the mix
// mask, the panels and titles of the list, volumes, and the list button kept for the return from
// the microphone page; and the operations nothing calls yet (volume steps, title from a label,
// plain selection).
#include "panelui/gui/pages/page_audio.h"

#include "panelui/mixer/audio_mix.h"
#include "panelui/tests/support/audio_pages_fixture.h"

using audio_testing::AudioPagesTest;
using mixer_testing::Data4;

namespace {

using AudioPage = AudioPagesTest;

// Index of the active mode tab. For an input, 0 is MIX, 1 AFV and 2 OFF; the microphone view has
// no AFV, so there 1 is OFF.
uint32_t tab(lv_obj_t* tabview) {
    return lv_tabview_get_tab_act(tabview);
}

TEST_F(AudioPage, AfvOnAMixedInputShowsAfvAndOffAgainShowsMix) {
    audio_mix_mask_set(0, 0);  // nothing mixed (the defaults mix every source)
    show(ui->audio_scr);
    click(ui->audio_in3_btn);
    // IN 3 has selection code 2 but mix bit 8. The two numberings differ, so a code must never be
    // used directly as a bit number.
    ASSERT_EQ(page_audio_selected_input_get(), 2);
    click(ui->audio_in_mix_btn);
    EXPECT_EQ(audio_mix_mask_get(), 1u << 8) << "IN 3 is bit 8";
    EXPECT_EQ(tab(ui->audio_in_mode_tabview), 0u);
    // Drops the frames sent by the selection and the MIX click, so the comparison below sees only
    // what AFV sends.
    frames_clear();

    click(ui->audio_in_afv_btn);
    // One frame is expected, with the input's code 2 in its second byte. No frame starting with 20
    // goes out, as the mix mask does not change.
    EXPECT_EQ(mixer_audio_frames(), (std::vector<Data4>{{22, 2, 1, 0}}));
    EXPECT_EQ(tab(ui->audio_in_mode_tabview), 1u) << "AFV";
    EXPECT_EQ(audio_mix_mask_get(), 1u << 8) << "the mix bit stays";

    page_afv_off_audio_input_event(2);  // as the AFV key or a cloud command does
    EXPECT_EQ(tab(ui->audio_in_mode_tabview), 0u) << "MIX again: the bit was never cleared";

    // Unlike AFV, OFF also clears the mix bit, so the input can't fall back to MIX afterwards.
    click(ui->audio_in_off_btn);
    EXPECT_EQ(audio_mix_mask_get(), 0u);
    EXPECT_EQ(tab(ui->audio_in_mode_tabview), 2u);
}

TEST_F(AudioPage, MixOnMic2SetsBit4AndSendsTheMaskTwice) {
    audio_mix_mask_set(0, 0);
    show(ui->audio_scr);
    click(ui->audio_mic2_btn);
    frames_clear();
    click(ui->audio_mic_mix_btn);
    EXPECT_EQ(audio_mix_mask_get(), 1u << 4);
    // 1 << 4 is 0x10, the third byte of both frames. The whole list is compared, so an extra
    // frame, a missing one or a swapped order fails.
    EXPECT_EQ(mixer_audio_frames(), (std::vector<Data4>{{20, 0, 0x10, 0}, {20, 1, 0x10, 0}}))
        << "selector 0, then 1; no AFV for a microphone";
    EXPECT_EQ(tab(ui->audio_mic_mode_tabview), 0u);
    frames_clear();
    // Switching off sends the same pair again, now with an empty mask.
    click(ui->audio_mic_off_btn);
    EXPECT_EQ(mixer_audio_frames(), (std::vector<Data4>{{20, 0, 0, 0}, {20, 1, 0, 0}}));
    EXPECT_EQ(tab(ui->audio_mic_mode_tabview), 1u);
}

TEST_F(AudioPage, FocusShowsTheSourcesPanelTitleAndVolume) {
    // Pointers to members let the table name widgets without an instance; they are resolved with
    // ui->* inside the loop.
    struct Case {
        lv_obj_t* ScreenSet::*button;
        int code;
        lv_obj_t* ScreenSet::*panel;
        const char* title;
    };
    const Case cases[] = {
        {&ScreenSet::audio_in5_btn, 7, &ScreenSet::audio_in_cont, "IN 5"},
        {&ScreenSet::audio_line_in_btn, 6, &ScreenSet::audio_mic_cont, "LINE IN"},
        {&ScreenSet::audio_output_btn, 11, &ScreenSet::audio_output_cont, "OUTPUT"},
        {&ScreenSet::audio_in1_btn, 0, &ScreenSet::audio_in_cont, "IN 1"},
    };
    // Inputs and microphones use their selection code as volume position, 7 for IN 5 and 6 for
    // LINE IN. OUTPUT is code 11 but has two volumes: 11 for the program slider and 12 for the
    // audio_mv one.
    audio_volume_set(7, 35);
    audio_volume_set(6, 60);
    audio_volume_set(12, 25);
    show(ui->audio_scr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Focus alone selects the source, as when the encoder turns through the list; no click is
        // needed. The last row returns to the input panel, so a panel hidden earlier must come
        // back.
        lv_group_focus_obj(ui->*c.button);
        EXPECT_EQ(page_audio_selected_input_get(), c.code);
        // Exactly one of the three panels may be visible, so showing the new one without hiding
        // the old one fails.
        for (lv_obj_t* p : {ui->audio_in_cont, ui->audio_mic_cont, ui->audio_output_cont})
            EXPECT_EQ(hidden(p), p != ui->*c.panel);
        EXPECT_EQ(text(ui->audio_channel_label), c.title);
    }
    lv_group_focus_obj(ui->audio_in5_btn);
    EXPECT_EQ(lv_slider_get_value(ui->audio_in_level_slider), 35);
    lv_group_focus_obj(ui->audio_line_in_btn);
    EXPECT_EQ(lv_slider_get_value(ui->audio_mic_level_slider), 60);
    lv_group_focus_obj(ui->audio_output_btn);
    EXPECT_EQ(lv_slider_get_value(ui->audio_mv_level_slider), 25);
}

TEST_F(AudioPage, ProgramSliderTakesTheGroupAndSetsPosition11) {
    show(ui->audio_scr);
    lv_group_focus_obj(ui->audio_output_btn);  // turned to OUTPUT, never clicked
    EXPECT_FALSE(page_afv_audio_input_right_entered());
    frames_clear();
    // Moving the slider does more than set the volume: it also enters the right side, so the group
    // and the flag checked below change with it.
    slide(ui->audio_pgm_level_slider, 40);
    EXPECT_EQ(audio_volume_get(kAudioPositionProgram), 40);
    // The frame carries the mixer's channel for position 11, obtained through
    // audio_channel_of_position, and not the position itself.
    EXPECT_EQ(mixer_audio_frames(16),
              (std::vector<Data4>{{16, audio_channel_of_position(11), 40, 0}}));
    EXPECT_TRUE(page_afv_audio_input_right_entered());
    EXPECT_EQ(focused(), ui->audio_pgm_level_slider);
    lv_group_focus_next(lv_group_get_default());
    EXPECT_EQ(focused(), ui->audio_mv_level_slider) << "the group is the output panel's";
    // Back undoes the entry: the focus returns to the list button that was selected and the flag
    // is cleared.
    click(ui->audio_output_back_btn);
    EXPECT_EQ(focused(), ui->audio_output_btn);
    EXPECT_FALSE(page_afv_audio_input_right_entered());
}

TEST_F(AudioPage, VolumeRefreshFromOutsideOnlyForTheShownSource) {
    show(ui->audio_scr);
    lv_group_focus_obj(ui->audio_mic1_btn);
    audio_volume_set(4, 70);
    audio_volume_set(5, 20);
    // The volume of position 5 has changed, but MIC 1 is selected. The microphone sources share
    // one slider, so a refresh that ignored the selection would show MIC 2's level under MIC 1's
    // title.
    page_afv_audio_input_volume_refresh(5);
    EXPECT_NE(lv_slider_get_value(ui->audio_mic_level_slider), 20) << "MIC 2 is not shown";
    page_afv_audio_input_volume_refresh(4);
    EXPECT_EQ(lv_slider_get_value(ui->audio_mic_level_slider), 70);
    audio_volume_set(11, 90);
    page_afv_audio_input_volume_refresh(11);
    EXPECT_NE(lv_slider_get_value(ui->audio_pgm_level_slider), 90) << "OUTPUT is not selected";
}

TEST_F(AudioPage, ReturnFromTheMicrophonePageKeepsTheButtonFromHomeItIsIn1) {
    show(ui->audio_scr);
    EXPECT_EQ(focused(), ui->audio_in1_btn);
    click(ui->audio_mic2_btn);
    click(ui->audio_mic_setting_btn);
    // The display runs before the active screen is read, so that the change asked for by the click
    // has taken place. ASSERT stops the test if it has not, since the next click needs that
    // screen.
    hx->run(20);
    ASSERT_EQ(lv_scr_act(), ui->audio_advanced_scr);
    click(ui->audio_advanced_back_btn);
    hx->run(20);
    ASSERT_EQ(lv_scr_act(), ui->audio_scr);
    // Coming back from the microphone page restores the button that was left, with its title.
    EXPECT_EQ(focused(), ui->audio_mic2_btn);
    EXPECT_EQ(text(ui->audio_channel_label), "MIC 2");

    click(ui->audio_back_btn);
    hx->run(20);
    ASSERT_EQ(lv_scr_act(), ui->home_scr);
    // Entering from home starts again at IN 1, code 0, although MIC 2 was the last selection.
    show(ui->audio_scr);
    EXPECT_EQ(focused(), ui->audio_in1_btn);
    EXPECT_EQ(page_audio_selected_input_get(), 0);
}

// Operations no widget, key or fader reaches yet.
// Steps of 5 x count, held within 0-100; the slider follows only for the shown source.
TEST_F(AudioPage, VolumeSteps) {
    show(ui->audio_scr);
    click(ui->audio_mic1_btn);
    // Each row is start, direction and count: 40 down by 3 is 40 - 15 = 25, while 98 up by 1 would
    // be 103 and stops at 100. Position 11 starts at the lower limit and must stay at 0.
    const struct {
        int position, start, up, count, expected;
    } cases[] = {{4, 50, 1, 2, 60}, {4, 98, 1, 1, 100}, {4, 3, 0, 1, 0},
                 {4, 40, 0, 3, 25}, {11, 0, 0, 1, 0},   {12, 90, 1, 3, 100}};
    for (const auto& c : cases) {
        // Adds the row's position and start value to any failure message, since all rows share the
        // same checks.
        SCOPED_TRACE(testing::Message() << "position " << c.position << " from " << c.start);
        audio_volume_set(c.position, c.start);
        page_afv_audio_input_volume_step(c.position, c.up, c.count);
        EXPECT_EQ(audio_volume_get(c.position), c.expected);
        if (c.position == 4) {
            EXPECT_EQ(lv_slider_get_value(ui->audio_mic_level_slider), c.expected);
        }
    }
    audio_volume_set(5, 20);
    // Set to a value that is neither the old nor the new volume of MIC 2, so an unwanted update
    // can't go unseen.
    lv_slider_set_value(ui->audio_mic_level_slider, 77, LV_ANIM_OFF);
    page_afv_audio_input_volume_step(5, 1, 1);
    EXPECT_EQ(audio_volume_get(5), 25);
    EXPECT_EQ(lv_slider_get_value(ui->audio_mic_level_slider), 77) << "MIC 2 is not shown";
}

TEST_F(AudioPage, TitleFromTheFirstChildLabel) {
    show(ui->audio_scr);
    page_afv_audio_input_title_from(ui->audio_mic2_btn);
    EXPECT_EQ(text(ui->audio_channel_label), "MIC 2");
    // A source without a label, like the null one after it, must leave the title from the call
    // before in place.
    page_afv_audio_input_title_from(ui->audio_in_level_slider);  // no label below it
    page_afv_audio_input_title_from(nullptr);
    EXPECT_EQ(text(ui->audio_channel_label), "MIC 2");
}

// The selection and the list group, while the clicked button keeps its selected style.
TEST_F(AudioPage, PlainSelectionKeepsStyles) {
    show(ui->audio_scr);
    click(ui->audio_in3_btn);
    const lv_color_t selected = lv_obj_get_style_text_color(ui->audio_in3_btn, LV_PART_MAIN);
    page_afv_audio_input_select_plain(ui->audio_mic1_btn);
    EXPECT_EQ(page_audio_selected_input_get(), 4);
    EXPECT_EQ(focused(), ui->audio_mic1_btn);
    // The default group holds the 11 objects of the list again, and the flag below confirms that
    // the right side is not entered.
    EXPECT_EQ(lv_group_get_obj_count(lv_group_get_default()), 11u);
    EXPECT_FALSE(page_afv_audio_input_right_entered());
    EXPECT_EQ(lv_obj_get_style_text_color(ui->audio_in3_btn, LV_PART_MAIN).full, selected.full);
    // A button outside the list is ignored: the selection stays at code 4 from the call before.
    page_afv_audio_input_select_plain(ui->audio_in_mix_btn);  // no list button: nothing
    EXPECT_EQ(page_audio_selected_input_get(), 4);
}

}  // namespace
