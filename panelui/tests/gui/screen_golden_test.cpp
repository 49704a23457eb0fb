// Golden pictures of the screens as built, of the OUTPUT screen with each of its lower-right
// panels shown and of two of them as their page shows them, compared with reviewed PNG files
// with a small tolerance.
// LVGL_UPDATE_GOLDEN=1 writes the files anew (look at them before committing).
#include <cstdlib>
#include <string>
#include <vector>

#include "panelui/devices/usb_disk_table.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/gui/pages/page_ip_setting.h"
#include "panelui/gui/pages/page_output.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_table.h"
#include "panelui/runtime/user_setting.h"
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
