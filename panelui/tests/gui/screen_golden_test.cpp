// Golden pictures of the screens as built, of the OUTPUT screen with each of its lower-right
// panels shown, of some of them as their page shows them (also after the encoder scrolled them),
// and of the SETTINGS time panel scrolled, compared with reviewed PNG files with a small
// tolerance.
// LVGL_UPDATE_GOLDEN=1 writes the files anew (look at them before committing).
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "panelui/devices/usb_disk_table.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/gui/pages/page_ip_setting.h"
#include "panelui/gui/pages/page_output.h"
#include "panelui/gui/pages/page_setting.h"
#include "panelui/gui/pages/page_timer_setting.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_table.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_defaults.h"
#include "panelui/settings/settings_store.h"
#include "panelui/tests/support/screens_fixture.h"
#include "platform/testing/sandbox.h"

namespace {

std::string golden_path(const std::string& name) {
    return testing_support::source_dir() + "/panelui/tests/golden/screens/" + name + ".png";
}

class ScreenGoldenTest : public ScreensTest {
  protected:
    ScreenGoldenTest() {
        start_gui();
        // Every screen as its builder made it: also the screens whose builders attach their
        // page's callbacks themselves.
        for (const ScreenInfo& screen : screen_table())
            event_callbacks_detach(screen_obj(ui, screen));
    }

    void expect_golden(const std::string& name) {
        hx.run(20);
        std::string path = golden_path(name);
        if (getenv("LVGL_UPDATE_GOLDEN")) {
            ASSERT_TRUE(hx.save_png(path)) << path;
            return;
        }
        std::vector<uint32_t> want;
        int w = 0, h = 0;
        ASSERT_TRUE(lvgl_testkit::read_png(path, &want, &w, &h)) << path;
        ASSERT_EQ(w, 1920);
        ASSERT_EQ(h, 1080);
        EXPECT_GE(lvgl_testkit::pixels_matching(hx.frame(), want, 8), 0.995) << name;
    }
    // The screen as drawn now, to compare a later look with.
    std::vector<uint32_t> frame_now() {
        hx.run(20);
        return hx.frame();
    }
    void expect_same_look(const std::vector<uint32_t>& want, const char* what) {
        hx.run(20);
        EXPECT_GE(lvgl_testkit::pixels_matching(hx.frame(), want, 8), 0.995) << what;
    }
    // The encoder turned by `detents`, read by the toolkit.
    void turn(int16_t detents) {
        hx.turn(detents);
        hx.run(LV_INDEV_DEF_READ_PERIOD + 10);
    }
};

TEST_F(ScreenGoldenTest, ScreensAsBuilt) {
    struct Case {
        const char* name;
        lv_obj_t* scr;
    } cases[] = {{"home", ui->home_scr},
                 {"output", ui->output_scr},
                 {"record_config", ui->record_config_scr},
                 {"input", ui->input_scr},
                 {"custom_format", ui->custom_format_scr},
                 {"effect", ui->effect_scr},
                 {"views", ui->views_scr},
                 {"pip", ui->pip_scr},
                 {"pip_adjust", ui->pip_adjust_scr},
                 {"chroma_key", ui->chroma_key_scr},
                 {"ptz", ui->ptz_scr},
                 {"ptz_setting", ui->ptz_setting_scr},
                 {"ndi_decoder", ui->ndi_decoder_scr},
                 {"img_lib", ui->img_lib_scr},
                 {"audio", ui->audio_scr},
                 {"audio_advanced", ui->audio_advanced_scr},
                 {"audio_effect", ui->audio_effect_scr},
                 {"setting", ui->setting_scr},
                 {"tips", ui->tips_scr},
                 {"update", ui->update_scr},
                 {"media", ui->media_scr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.scr);
        expect_golden(c.name);
    }
}

TEST_F(ScreenGoldenTest, EffectWithTheTopLeftButtonMarked) {
    show(ui->effect_scr);
    lv_imgbtn_set_state(ui->effect_wipe_down_imgbtn, LV_IMGBTN_STATE_PRESSED);
    expect_golden("effect_pressed");
}

TEST_F(ScreenGoldenTest, OutputWithEachRightPanelShown) {
    struct Case {
        const char* name;
        lv_obj_t* panel;
        bool with_notice;
    } cases[] = {
        {"output_test_pattern", ui->output_test_pattern_cont, false},
        {"output_bitrate", ui->output_bitrate_cont, false},
        {"output_mode", ui->output_mode_cont, false},
        {"output_stream", ui->output_stream_cont, false},
        {"output_record", ui->output_record_cont, false},
        {"output_disk_info", ui->output_disk_info_cont, false},
        {"output_config", ui->output_config_cont, false},
        {"output_disk_format", ui->output_disk_format_cont, false},
        {"output_format", ui->output_format_cont, false},
        {"output_format_rec_notice", ui->output_format_cont, true},
    };
    show(ui->output_scr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lv_obj_clear_flag(c.panel, LV_OBJ_FLAG_HIDDEN);
        if (c.with_notice) lv_obj_clear_flag(ui->output_rec_notice_cont, LV_OBJ_FLAG_HIDDEN);
        expect_golden(c.name);
        lv_obj_add_flag(c.panel, LV_OBJ_FLAG_HIDDEN);
        lv_obj_add_flag(ui->output_rec_notice_cont, LV_OBJ_FLAG_HIDDEN);
    }
}

// The record panel and the bit-rate list as their page shows them: the Bitrate row gone and the
// rows below it moved up into its place (no disk: the grey record icon, "No Disk"), and the
// bit-rate rows restyled alike with the mark on the stored rate.
TEST_F(ScreenGoldenTest, OutputPanelsAsTheirPageShowsThem) {
    disk_table_clear();
    indicators_reset();
    page_output_reset();
    settings_get()->stream_bitrate_choice = 3;
    show(ui->output_scr);
    page_output_subpage_show(ui->output_record_btn);
    expect_golden("output_record_page");
    page_output_bitrate_open(ui->output_stream_bitrate_btn);
    expect_golden("output_bitrate_page");
}

// The OUTPUT panels after the encoder scrolled them, as a person reaches them (the pictures that
// panel_scroll_e2e_test takes of the running program are compared with these). The format list
// scrolled to its last row and then veiled by a recording: its back button sits on the veil where
// the list has it, not lowered by the scroll. Each panel shown again after a scroll looks as when
// it was first shown: the format list after the record panel (a recording pending), the record
// panel after its Disk Format dialog, whose row the encoder had scrolled to, and Test Pattern.
TEST_F(ScreenGoldenTest, OutputPanelsAfterAScroll) {
    settings_records_clear();
    settings_defaults();
    disk_table_clear();
    indicators_reset();
    page_output_reset();
    show(ui->output_scr);
    // A menu button clicked: its panel shown and entered, as its focus and click events do.
    auto menu_click = [&](lv_obj_t* button) {
        page_output_menu_focus(button);
        page_output_subpage_show(button);
        page_output_subpage_enter_from_menu(button, true);
    };
    page_output_menu_focus(ui->output_format_btn);
    page_output_subpage_show(ui->output_format_btn);
    expect_golden("output_format_page");
    const lv_area_t back_first = area(ui->output_format_back_btn);
    page_output_subpage_enter_from_menu(ui->output_format_btn, true);
    turn(5);  // to the last row, 1920 x 1080 at 50 Hz
    ASSERT_EQ(lv_group_get_focused(hx.group()), ui->output_format_1080p50_btn);
    ASSERT_GT(lv_obj_get_scroll_y(ui->output_format_cont), 100);
    expect_golden("output_format_scrolled");
    EXPECT_EQ(area(ui->output_format_back_btn).y1, back_first.y1) << "the header stays";
    record_state_set(IndicatorState::On);
    page_output_veil_follow();
    expect_golden("output_format_veiled_scrolled");
    const lv_area_t back_veiled = area(ui->output_format_back_btn);
    EXPECT_EQ(back_veiled.y1, back_first.y1) << "the back button on the veil";
    EXPECT_EQ(back_veiled.x1, back_first.x1);
    EXPECT_EQ(touched(static_cast<lv_coord_t>((back_veiled.x1 + back_veiled.x2) / 2),
                      static_cast<lv_coord_t>((back_veiled.y1 + back_veiled.y2) / 2)),
              ui->output_format_back_btn);
    record_state_set(IndicatorState::Off);
    page_output_veil_follow();
    EXPECT_EQ(area(ui->output_format_back_btn).y1, back_first.y1) << "back in the scrolled list";

    // Record, a recording pending there, and Format again: the list from its top, veiled.
    menu_click(ui->output_record_btn);
    record_state_set(IndicatorState::Busy);
    menu_click(ui->output_format_btn);
    EXPECT_EQ(lv_obj_get_scroll_y(ui->output_format_cont), 0);
    expect_golden("output_format_veiled_again");
    EXPECT_EQ(area(ui->output_format_back_btn).y1, back_first.y1);
    record_state_set(IndicatorState::Off);
    page_output_veil_follow();

    // Record, with a USB disk (its rows take the focus then): the encoder down to Disk Format
    // (the rows scroll), its dialog, back to the record panel (scrolled so that its Disk Format
    // row shows), Test Pattern, and Record again. The minutes the disk's free space allows are
    // written as a fixed number for the goldens.
    testing_support::SandboxRoot root;
    root.write("sys/block/sda/dev", "8:0\n");
    root.write("etc/mtab", "/dev/sda1 /run/media/udisk-sda1 vfat rw 0 0\n");
    root.write("run/media/udisk-sda1/.keep", "");
    ASSERT_EQ(disk_table_refresh(), 1);
    auto minutes_fixed = [&] { lv_label_set_text(ui->output_disk_state_label, "265 min"); };
    menu_click(ui->output_record_btn);
    minutes_fixed();
    const std::vector<uint32_t> record_first = frame_now();
    turn(3);
    ASSERT_EQ(lv_group_get_focused(hx.group()), ui->output_disk_format_btn);
    ASSERT_GT(lv_obj_get_scroll_y(ui->output_record_cont), 100);
    page_output_disk_format_open();
    expect_golden("output_disk_format_page");
    page_output_back_to_menu();
    hx.run(20);
    EXPECT_EQ(lv_group_get_focused(hx.group()), ui->output_disk_format_btn);
    EXPECT_GT(lv_obj_get_scroll_y(ui->output_record_cont), 100) << "its focused row shows";
    menu_click(ui->output_test_pattern_btn);
    menu_click(ui->output_record_btn);
    minutes_fixed();
    EXPECT_EQ(lv_obj_get_scroll_y(ui->output_record_cont), 0);
    expect_golden("output_record_again");
    expect_same_look(record_first, "the record panel shown again");
    const lv_area_t button = area(ui->output_record_status_btn);
    EXPECT_EQ(touched(static_cast<lv_coord_t>((button.x1 + button.x2) / 2),
                      static_cast<lv_coord_t>((button.y1 + button.y2) / 2)),
              ui->output_record_status_btn);
    disk_table_clear();
    settings_records_clear();
}

// The SETTINGS time panel scrolled by the encoder to its minute column and back up to its time
// zone row: the focused row shows the green ring; shown again, the panel starts at its top. The
// clock's fields show the build's sample date.
TEST_F(ScreenGoldenTest, SettingTimePanelAfterAScroll) {
    page_setting_reset();
    page_timer_setting_reset();
    show(ui->setting_scr);
    auto sample_date = [&] {
        const std::pair<lv_obj_t*, const char*> labels[] = {
            {ui->setting_year_label, "2025"},      {ui->setting_month_btn_label, "11"},
            {ui->setting_month_prev_label, "10"},  {ui->setting_month_next_label, "12"},
            {ui->setting_day_btn_label, "27"},     {ui->setting_day_prev_label, "26"},
            {ui->setting_day_next_label, "28"},    {ui->setting_hour_btn_label, "15"},
            {ui->setting_hour_prev_label, "14"},   {ui->setting_hour_next_label, "16"},
            {ui->setting_minute_btn_label, "50"},  {ui->setting_minute_prev_label, "49"},
            {ui->setting_minute_next_label, "51"},
        };
        for (const auto& [label, text] : labels)
            lv_label_set_text(label, text);
    };
    page_setting_item_show(SettingItem::Time);
    sample_date();
    const std::vector<uint32_t> time_first = frame_now();
    page_setting_item_enter(SettingItem::Time);
    turn(6);  // Time Zone Select, year down and up, month, day, hour, minute
    ASSERT_EQ(lv_group_get_focused(hx.group()), ui->setting_minute_col_btn);
    ASSERT_GT(lv_obj_get_scroll_y(ui->setting_time_cont), 100);
    expect_golden("setting_time_minute_focused");
    turn(-6);

    ASSERT_EQ(lv_group_get_focused(hx.group()), ui->setting_time_zone_btn);
    expect_golden("setting_time_zone_focused");
    page_setting_item_show(SettingItem::Language);
    page_setting_item_show(SettingItem::Time);
    sample_date();
    EXPECT_EQ(lv_obj_get_scroll_y(ui->setting_time_cont), 0);
    expect_same_look(time_first, "the time panel shown again");
    page_timer_setting_leave();
}

// The audio mixer screen with its MIC and OUTPUT channel panels shown (IN is the build's own).
TEST_F(ScreenGoldenTest, AudioWithEachChannelPanelShown) {
    struct Case {
        const char* name;
        lv_obj_t* panel;
    } cases[] = {{"audio_mic", ui->audio_mic_cont}, {"audio_output", ui->audio_output_cont}};
    show(ui->audio_scr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (lv_obj_t* p : {ui->audio_output_cont, ui->audio_in_cont, ui->audio_mic_cont})
            lv_obj_add_flag(p, LV_OBJ_FLAG_HIDDEN);
        lv_obj_clear_flag(c.panel, LV_OBJ_FLAG_HIDDEN);
        expect_golden(c.name);
    }
}

// The advanced audio screen with its gain panel, for a microphone and for the line input.
TEST_F(ScreenGoldenTest, AudioAdvancedGainPanel) {
    show(ui->audio_advanced_scr);
    lv_obj_add_flag(ui->audio_advanced_effects_cont, LV_OBJ_FLAG_HIDDEN);
    lv_obj_clear_flag(ui->audio_advanced_gain_cont, LV_OBJ_FLAG_HIDDEN);
    expect_golden("audio_advanced_gain");
    lv_obj_add_flag(ui->audio_advanced_mic_type_cont, LV_OBJ_FLAG_HIDDEN);
    lv_obj_clear_flag(ui->audio_advanced_line_in_cont, LV_OBJ_FLAG_HIDDEN);
    expect_golden("audio_advanced_line_in");
}

// The audio effect screen as the Equalizer with its mid band off, and as Noise Reduction.
TEST_F(ScreenGoldenTest, AudioEffectTypes) {
    show(ui->audio_effect_scr);
    lv_obj_add_flag(ui->audio_effect_enable_cont, LV_OBJ_FLAG_HIDDEN);
    lv_obj_clear_flag(ui->audio_effect_eq_cont, LV_OBJ_FLAG_HIDDEN);
    lv_obj_add_state(ui->audio_effect_band_m_btn, LV_STATE_DISABLED);
    lv_obj_clear_flag(ui->audio_effect_band_m_veil_cont, LV_OBJ_FLAG_HIDDEN);
    expect_golden("audio_effect_eq");
    lv_obj_clear_flag(ui->audio_effect_enable_cont, LV_OBJ_FLAG_HIDDEN);
    lv_obj_add_flag(ui->audio_effect_eq_cont, LV_OBJ_FLAG_HIDDEN);
    lv_obj_add_flag(ui->audio_effect_band_m_veil_cont, LV_OBJ_FLAG_HIDDEN);
    lv_obj_add_flag(ui->audio_effect_items_cont, LV_OBJ_FLAG_HIDDEN);
    lv_obj_clear_flag(ui->audio_effect_denoise_cont, LV_OBJ_FLAG_HIDDEN);
    expect_golden("audio_effect_denoise");
    lv_obj_clear_flag(ui->audio_effect_item_cont, LV_OBJ_FLAG_HIDDEN);
    expect_golden("audio_effect_editor");
}

// The SETTINGS screen with each of its eleven detail panels shown alone.
TEST_F(ScreenGoldenTest, SettingWithEachDetailPanelShown) {
    struct Case {
        const char* name;
        lv_obj_t* panel;
    } cases[] = {
        {"setting_language", ui->setting_language_cont},
        {"setting_version", ui->setting_version_cont},
        {"setting_fan", ui->setting_fan_cont},
        {"setting_tbar", ui->setting_tbar_cont},
        {"setting_button_test", ui->setting_button_test_cont},
        {"setting_reset", ui->setting_reset_cont},
        {"setting_update", ui->setting_update_cont},
        {"setting_ip", ui->setting_ip_cont},
        {"setting_time", ui->setting_time_cont},
        {"setting_time_zone", ui->setting_time_zone_cont},
        {"setting_cloud", ui->setting_cloud_cont},
    };
    show(ui->setting_scr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Case& other : cases)
            lv_obj_add_flag(other.panel, LV_OBJ_FLAG_HIDDEN);
        lv_obj_clear_flag(c.panel, LV_OBJ_FLAG_HIDDEN);
        expect_golden(c.name);
    }
}

// The IP panel while the fourth address byte is selected for the encoder: its box is green.
TEST_F(ScreenGoldenTest, SettingIpWithAByteSelected) {
    show(ui->setting_scr);
    lv_obj_add_flag(ui->setting_language_cont, LV_OBJ_FLAG_HIDDEN);
    lv_obj_add_flag(ui->setting_cloud_cont, LV_OBJ_FLAG_HIDDEN);
    lv_obj_add_flag(ui->setting_reset_cont, LV_OBJ_FLAG_HIDDEN);
    lv_obj_clear_flag(ui->setting_ip_cont, LV_OBJ_FLAG_HIDDEN);
    user_pref_get()->dhcp = 0;
    page_ip_setting_octet_click(0, 4);
    expect_golden("setting_ip_selected");
    page_ip_setting_octet_click(0, 4);
}

// An on-screen keyboard that the keyboard pair shows for a text area of the IP panel: the theme
// draws its keys (light grey, dark symbols and letters) over the panel.
TEST_F(ScreenGoldenTest, KeyboardShownByThePair) {
    show(ui->setting_scr);
    lv_obj_add_flag(ui->setting_language_cont, LV_OBJ_FLAG_HIDDEN);
    lv_obj_clear_flag(ui->setting_ip_cont, LV_OBJ_FLAG_HIDDEN);
    lv_obj_t* ta = lv_textarea_create(ui->setting_scr);
    lv_obj_set_pos(ta, 700, 140);
    lv_obj_set_size(ta, 600, 70);
    lv_obj_t* kb = lv_keyboard_create(ui->setting_scr);
    lv_obj_set_style_text_font(kb, &font_ui_28, LV_PART_ITEMS);
    lv_obj_add_flag(kb, LV_OBJ_FLAG_HIDDEN);
    lv_obj_add_event_cb(kb, keyboard_hide_event_cb, LV_EVENT_ALL, nullptr);
    lv_obj_add_event_cb(ta, textarea_keyboard_event_cb, LV_EVENT_ALL, kb);
    lv_event_send(ta, LV_EVENT_FOCUSED, nullptr);
    ASSERT_FALSE(lv_obj_has_flag(kb, LV_OBJ_FLAG_HIDDEN));
    expect_golden("setting_keyboard");
    // Most of the keyboard is key face; a keyboard without the theme's keys would show the
    // panel through.
    lv_area_t a;
    lv_obj_get_coords(kb, &a);
    int keys = 0, all = 0;
    for (lv_coord_t y = a.y1; y <= a.y2; y += 4)
        for (lv_coord_t x = a.x1; x <= a.x2; x += 4, ++all)
            if ((hx.pixel(x, y) & 0xFFFFFF) == 0xE0E0E0) ++keys;
    EXPECT_GT(keys * 2, all) << keys << " of " << all;
    lv_obj_del(kb);
    lv_obj_del(ta);
}

// The two screens that the program never builds, built here to look at them.
TEST_F(ScreenGoldenTest, UnbuiltIconAndGlyphScreens) {
    setup_screen_icons(ui);
    show(ui->icons_scr);
    expect_golden("icons");
    setup_screen_glyphs(ui);
    lv_obj_set_style_bg_color(ui->glyphs_scr, lv_color_white(), LV_PART_MAIN);
    lv_obj_set_style_bg_opa(ui->glyphs_scr, 255, LV_PART_MAIN);  // black text: shown on white
    show(ui->glyphs_scr);
    expect_golden("glyphs");
}

}  // namespace
