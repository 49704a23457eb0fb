// The audio pages' operations that no widget, key or fader reaches yet: volume steps of 5, the
// title from a widget's label and the plain list selection (audio mixer page); the left-panel
// reset, the panels entered by number and the entered flag (microphone page); the slider-editing
// query, the slider-only group, the panel hidden alone, the noise-reduction slider refresh and
// the empty unload step (effect page).
#include "panelui/devices/device_hooks.h"
#include "panelui/gui/pages/page_audio.h"
#include "panelui/gui/pages/page_audio_advanced.h"
#include "panelui/gui/pages/page_audio_effect.h"
#include "panelui/mixer/audio_board.h"
#include "panelui/mixer/audio_mix.h"
#include "panelui/tests/support/audio_pages_fixture.h"

using audio_testing::AudioPagesTest;

namespace {

using AudioInputOps = AudioPagesTest;

// Steps of 5 x count, held within 0-100; the slider follows only for the shown source.
TEST_F(AudioInputOps, VolumeSteps) {
    // The click makes MIC 1, position 4, the shown source. Without it the slider checks below
    // would have no reason to follow position 4.
    show(ui->audio_scr);
    click(ui->audio_mic1_btn);
    // With up = 1 the step adds 5 x count, with up = 0 it subtracts. 50 + 10 gives 60 and 40 - 15
    // gives 25; 98 + 5 = 103 is held at 100, 3 - 5 = -2 at 0, and 90 + 15 = 105 at 100.
    const struct {
        int position, start, up, count, expected;
    } cases[] = {{4, 50, 1, 2, 60}, {4, 98, 1, 1, 100}, {4, 3, 0, 1, 0},
                 {4, 40, 0, 3, 25}, {11, 0, 0, 1, 0},   {12, 90, 1, 3, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << " from " << c.start);
        audio_volume_set(c.position, c.start);
        page_afv_audio_input_volume_step(c.position, c.up, c.count);
        EXPECT_EQ(audio_volume_get(c.position), c.expected);
        // The other positions, 11 and 12, still change their stored volume; the microphone slider
        // is compared only for the source it shows.
        if (c.position == 4) EXPECT_EQ(lv_slider_get_value(ui->audio_mic_level_slider), c.expected);
    }
    audio_volume_set(5, 20);
    // 77 is a marker: it equals neither the old volume 20 nor the new 25, so any write to the
    // slider would be noticed.
    lv_slider_set_value(ui->audio_mic_level_slider, 77, LV_ANIM_OFF);
    page_afv_audio_input_volume_step(5, 1, 1);
    EXPECT_EQ(audio_volume_get(5), 25);
    EXPECT_EQ(lv_slider_get_value(ui->audio_mic_level_slider), 77) << "MIC 2 is not shown";
}

TEST_F(AudioInputOps, TitleFromTheFirstChildLabel) {
    show(ui->audio_scr);
    page_afv_audio_input_title_from(ui->audio_mic2_btn);
    EXPECT_EQ(text(ui->audio_channel_label), "MIC 2");
    // Both calls come after the title has become MIC 2, so the last check shows that a widget
    // without a label and a null pointer leave the text as it was, without clearing it.
    page_afv_audio_input_title_from(ui->audio_in_level_slider);  // no label below it
    page_afv_audio_input_title_from(nullptr);
    EXPECT_EQ(text(ui->audio_channel_label), "MIC 2");
}

// The selection and the list group, while the clicked button keeps its selected style.
TEST_F(AudioInputOps, PlainSelectionKeepsStyles) {
    show(ui->audio_scr);
    click(ui->audio_in3_btn);
    // Read after the click, so this is the colour of the selected style. The plain selection must
    // move the code, the focus and the group while this colour stays on IN 3.
    const lv_color_t selected = lv_obj_get_style_text_color(ui->audio_in3_btn, LV_PART_MAIN);
    page_afv_audio_input_select_plain(ui->audio_mic1_btn);
    EXPECT_EQ(page_audio_selected_input_get(), 4);
    EXPECT_EQ(focused(), ui->audio_mic1_btn);
    EXPECT_EQ(lv_group_get_obj_count(lv_group_get_default()), 11u);
    EXPECT_FALSE(page_afv_audio_input_right_entered());
    // Two lv_color_t values are compared through .full, the whole colour as one number.
    EXPECT_EQ(lv_obj_get_style_text_color(ui->audio_in3_btn, LV_PART_MAIN).full, selected.full);
    page_afv_audio_input_select_plain(ui->audio_in_mix_btn);  // no list button: nothing
    EXPECT_EQ(page_audio_selected_input_get(), 4);
}

// Fixture for the microphone page. The source is chosen before the screen is shown, as the page
// takes it from the audio page's selection: source 5 gives the title MIC 2.
class AudioAdvancedOps : public AudioPagesTest {
  protected:
    void open(int source) {
        page_audio_selected_input_set(source);
        show(ui->audio_advanced_scr);
    }
};

TEST_F(AudioAdvancedOps, PanelsEnteredByNumber) {
    open(4);
    page_audio_advanced_panel_enter(0);
    EXPECT_TRUE(page_audio_advanced_right_entered());
    // Six is three microphone types plus minus, plus and back.
    EXPECT_EQ(lv_group_get_obj_count(lv_group_get_default()), 6u) << "types, minus, plus, back";
    page_audio_advanced_panel_enter(1);
    lv_group_t* g = lv_group_get_default();
    EXPECT_EQ(lv_group_get_obj_count(g), 6u) << "five effects, back";
    // Both panels give a group of six, so the count alone can't tell them apart. Membership does:
    // the effect button is in and the type button of panel 0 is out.
    EXPECT_EQ(lv_obj_get_group(ui->audio_advanced_eq_btn), g);
    EXPECT_EQ(lv_obj_get_group(ui->audio_advanced_condenser_btn), nullptr);
    page_audio_advanced_panel_enter(2);
    EXPECT_EQ(lv_obj_get_group(ui->audio_advanced_eq_btn), g) << "no third panel";
    EXPECT_EQ(lv_group_get_obj_count(g), 6u);
}

// With the flag cleared, a type click enters the Gain panel first and keeps its focus.
TEST_F(AudioAdvancedOps, EnteredFlagClearedAndLeftReset) {
    open(5);
    page_audio_advanced_panel_enter(0);
    // Drops only the flag, which sets up the case of a type being clicked while the page counts as
    // not entered.
    page_audio_advanced_right_entered_clear();
    EXPECT_FALSE(page_audio_advanced_right_entered());
    click(ui->audio_advanced_dynamic_btn);
    EXPECT_TRUE(page_audio_advanced_right_entered());
    EXPECT_EQ(focused(), ui->audio_advanced_dynamic_btn);

    // Goes back to the left side: the flag falls, the given button gets the focus and the group
    // shrinks to five objects.
    page_audio_advanced_left_reset_focus(ui->audio_advanced_right_btn);
    EXPECT_FALSE(page_audio_advanced_right_entered());
    EXPECT_EQ(focused(), ui->audio_advanced_right_btn);
    EXPECT_EQ(lv_group_get_obj_count(lv_group_get_default()), 5u);
    EXPECT_EQ(text(ui->audio_advanced_channel_label), "MIC 2");
}

// Fixture for the effect page that swaps one device hook for the length of a test. device_hooks()
// hands out a shared table, so the change would otherwise stay for later tests.
class AudioEffectOps : public AudioPagesTest {
  protected:
    void SetUp() override {
        AudioPagesTest::SetUp();
        // The whole table is copied after the base set-up, which keeps whatever that step
        // installed, and before the override below.
        saved = device_hooks();
        device_hooks().keypad_key_event_put = [](uint8_t, uint8_t, uint8_t) {};
    }
    void TearDown() override {
        // Restored before the base tear-down, the reverse of the order in SetUp.
        device_hooks() = saved;
        AudioPagesTest::TearDown();
    }
    // Source and effect type have to be set before the screen is shown, because its load step lays
    // out the current effect.
    void open(int source, int type) {
        page_audio_selected_input_set(source);
        page_audio_effect_type_set(type);
        show(ui->audio_effect_scr);
    }
    DeviceHooks saved;
};

TEST_F(AudioEffectOps, SliderEditingOnlyWhileTheEncoderEditsIt) {
    open(4, kAudioEffectEq);
    lv_group_t* g = lv_group_get_default();
    EXPECT_FALSE(page_audio_effect_item_slider_editing());
    click(ui->audio_effect_item1_btn);
    EXPECT_FALSE(page_audio_effect_item_slider_editing()) << "ENTER not taken yet";
    // Stands in for the encoder's ENTER. An open editor panel is not enough for the query; the
    // group must be in editing mode too.
    lv_group_set_editing(g, true);
    EXPECT_TRUE(page_audio_effect_item_slider_editing());
    // After the close the query must be false before the test itself ends the editing mode. The
    // last line then leaves the default group out of that mode.
    page_audio_effect_close_item_panel();
    EXPECT_FALSE(page_audio_effect_item_slider_editing());
    lv_group_set_editing(g, false);
}

TEST_F(AudioEffectOps, SliderGroupAndPanelHiddenAlone) {
    open(4, kAudioEffectReverb);
    // Leaves the slider as the group's only member, so the encoder has no other object to move to.
    page_audio_effect_slider_group();
    EXPECT_EQ(lv_group_get_obj_count(lv_group_get_default()), 1u);
    EXPECT_EQ(lv_obj_get_group(ui->audio_effect_item_slider), lv_group_get_default());

    click(ui->audio_effect_item2_btn);
    ASSERT_TRUE(page_audio_effect_item_panel_is_shown());
    page_audio_effect_item_panel_hide();
    EXPECT_FALSE(page_audio_effect_item_panel_is_shown());
    EXPECT_EQ(page_audio_effect_item_panel_item(), 2) << "only hidden: the item is kept";
    // Called with the panel already hidden, and it stays hidden.
    page_audio_effect_unloaded();
    EXPECT_FALSE(page_audio_effect_item_panel_is_shown());
}

TEST_F(AudioEffectOps, DenoiseSliderRefreshAlone) {
    open(5, kAudioEffectDenoise);
    // Index 1 is the level shown for source 5: microphones start at source 4, so MIC 2 is 5 - 4 =
    // 1.
    audio_board_denoise_level_set(1, 42);
    // Moved away from 42 first, so the value found afterwards can only come from the refresh.
    lv_slider_set_value(ui->audio_effect_denoise_slider, 0, LV_ANIM_OFF);
    page_audio_effect_denoise_slider_refresh();
    EXPECT_EQ(lv_slider_get_value(ui->audio_effect_denoise_slider), 42);
}

}  // namespace
