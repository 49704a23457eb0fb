/*
 * Constant tables that tell the language pass which labels get which text id, which buttons get
 * the list padding and which buttons change font with the language. Entries are pointers to
 * ScreenSet members, not widgets, so they can be fixed at build time; the pass resolves them
 * against the live screen set when it runs and skips those that are null. Captions that depend on
 * what a page is doing are listed apart, with the ids they may show. Three functions at the end
 * hand out the tables with their lengths.
 */
#include "panelui/gui/pages/page_language_table.h"

#include <iterator>

#include "panelui/gui/screens/fonts.h"

namespace {

using S = ScreenSet;

// Texts 1 to 8 are also the title labels of the input, output, audio, views, effect, pip, chroma
// key and setting tables, so rewording one changes the menu entry and the title together.
constexpr LanguageRetext kHome[] = {
    {&S::home_menu_input_label, 1},  {&S::home_menu_output_label, 2},
    {&S::home_menu_audio_label, 3},  {&S::home_menu_views_label, 4},
    {&S::home_menu_effect_label, 5}, {&S::home_menu_pip_label, 6},
    {&S::home_menu_key_label, 7},    {&S::home_menu_settings_label, 8},
};

// The background and foreground panels share text 14 for their graphic buttons and 9 for their
// enable buttons. input_item_title_label has no row here: it shows 10 or 11 by what is chosen, and
// a fixed id would overwrite that choice on a language change, so it stands in kRunTime.
constexpr LanguageRetext kInput[] = {
    {&S::input_title_label, 1},
    {&S::input_background_btn_label, 12},
    {&S::input_foreground_btn_label, 13},
    {&S::input_background_graphic_btn_label, 14},
    {&S::input_position_label, 105},
    {&S::input_position_hint_label, 165},
    {&S::input_foreground_graphic_btn_label, 14},
    {&S::input_background_enable_btn_label, 9},
    {&S::input_foreground_enable_btn_label, 9},
    {&S::input_source_ndi_btn_label, 18},
    {&S::input_source_media_btn_label, 17},
    {&S::input_port_busy_label, 21},
};
// Padding tables name the button, not its label, because the pass sets the pad as a style of the
// button. Their order does not matter: the same pad goes to each entry.
lv_obj_t* S::*const kInputPadded[] = {
    &S::input_background_graphic_btn, &S::input_foreground_graphic_btn,
    &S::input_background_enable_btn,  &S::input_foreground_enable_btn,
    &S::input_source_ndi_btn,         &S::input_source_media_btn,
};

// The title shares text 18 with the NDI source button of the input table. The page button's
// caption, text 19, is a run-time one and stands in kRunTime.
constexpr LanguageRetext kNdiDecoder[] = {
    {&S::ndi_decoder_title_label, 18},
    {&S::ndi_decoder_enable_btn_label, 9},
    {&S::ndi_decoder_search_btn_label, 20},
};
lv_obj_t* S::*const kNdiDecoderPadded[] = {&S::ndi_decoder_enable_btn};

// The three field captions use 156 to 158, the same ids custom_format_field_label may show at run
// time. The screen's title switches between 153 and 155, so it is left to kRunTime.
constexpr LanguageRetext kCustomFormat[] = {
    {&S::custom_format_width_label, 156},
    {&S::custom_format_height_label, 157},
    {&S::custom_format_frequency_label, 158},
    {&S::custom_format_enable_btn_label, 9},
};
lv_obj_t* S::*const kCustomFormatPadded[] = {&S::custom_format_enable_btn};

// A button and the panel title that matches it share one id, for example 22 for format, 33 for
// disk info and 34 for disk format. The six rate presets run from 26 (low) to 31 (ultra), and the
// labels showing the chosen rate draw on the same ids through kRunTime. The disk format dialog's
// yes and no use 51 and 50, the ids of the views screen's confirm and cancel, not the 131 and 132
// of the factory-style reset panel in kSetting.
constexpr LanguageRetext kOutput[] = {
    {&S::output_title_label, 2},
    {&S::output_format_btn_label, 22},
    {&S::output_stream_btn_label, 23},
    {&S::output_record_btn_label, 24},
    {&S::output_test_pattern_btn_label, 163},
    {&S::output_format_title_label, 22},
    {&S::output_stream_title_label, 23},
    {&S::output_stream_onoff_btn_label, 23},
    {&S::output_stream_bitrate_btn_label, 25},
    {&S::output_ndi_btn_label, 45},
    {&S::output_cloud_label, 46},
    {&S::output_bitrate_title_label, 25},
    {&S::output_record_title_label, 24},
    {&S::output_record_bitrate_btn_label, 25},
    {&S::output_record_config_btn_label, 32},
    {&S::output_disk_info_btn_label, 33},
    {&S::output_disk_format_btn_label, 34},
    {&S::output_disk_info_title_label, 33},
    {&S::output_used_caption_label, 42},
    {&S::output_free_caption_label, 43},
    {&S::output_disk_format_title_label, 34},
    {&S::output_disk_format_yes_btn_label, 51},
    {&S::output_disk_format_no_btn_label, 50},
    {&S::output_rate_low_btn_label, 26},
    {&S::output_rate_medium_low_btn_label, 27},
    {&S::output_rate_medium_btn_label, 28},
    {&S::output_rate_medium_high_btn_label, 29},
    {&S::output_rate_high_btn_label, 30},
    {&S::output_rate_ultra_btn_label, 31},
    {&S::output_test_pattern_title_label, 164},
    {&S::output_color_bar_btn_label, 162},
    {&S::output_rec_notice_label, 169},
};
// The format, stream, record and test pattern buttons and the dialog's yes and no have a text row
// above but no padding here. A new list row needs an entry in both tables.
lv_obj_t* S::*const kOutputPadded[] = {
    &S::output_color_bar_btn,       &S::output_stream_onoff_btn, &S::output_stream_bitrate_btn,
    &S::output_record_bitrate_btn,  &S::output_ndi_btn,          &S::output_record_config_btn,
    &S::output_disk_info_btn,       &S::output_disk_format_btn,  &S::output_rate_low_btn,
    &S::output_rate_medium_low_btn, &S::output_rate_medium_btn,  &S::output_rate_medium_high_btn,
    &S::output_rate_high_btn,       &S::output_rate_ultra_btn,
};

// The question shown when saving is absent because the page puts it there itself; its id, 47, is
// in kRunTime.
constexpr LanguageRetext kViews[] = {
    {&S::views_title_label, 4},
    {&S::views_load_btn_label, 48},
    {&S::views_save_btn_label, 49},
    {&S::views_save_cancel_btn_label, 50},
    {&S::views_save_confirm_btn_label, 51},
};

constexpr LanguageRetext kEffect[] = {{&S::effect_title_label, 5}};

// The first kAudioCaptionRows rows come before the tab texts.
constexpr LanguageRetext kAudio[] = {
    {&S::audio_title_label, 3},      {&S::audio_line_in_btn_label, 58},
    {&S::audio_output_btn_label, 2}, {&S::audio_pgm_level_label, 62},
    {&S::audio_mv_level_label, 63},
};

// Text 65 serves both the effects button and the effects title. Texts 70 to 74 name the five
// effects here and are also what audio_effect_title_label may show, so the two stay worded alike.
constexpr LanguageRetext kAudioAdvanced[] = {
    {&S::audio_advanced_gain_btn_label, 64},   {&S::audio_advanced_effects_btn_label, 65},
    {&S::audio_advanced_line_in_label, 58},    {&S::audio_advanced_level_label, 66},
    {&S::audio_advanced_condenser_label, 67},  {&S::audio_advanced_dynamic_label, 68},
    {&S::audio_advanced_instrument_label, 69}, {&S::audio_advanced_effects_title_label, 65},
    {&S::audio_advanced_eq_label, 70},         {&S::audio_advanced_reverb_label, 71},
    {&S::audio_advanced_echo_label, 72},       {&S::audio_advanced_voice_label, 73},
    {&S::audio_advanced_denoise_label, 74},
};
lv_obj_t* S::*const kAudioAdvancedPadded[] = {&S::audio_advanced_gain_btn,
                                              &S::audio_advanced_effects_btn};

constexpr LanguageRetext kPtz[] = {
    {&S::ptz_zoom_label, 94}, {&S::ptz_focus_label, 95}, {&S::ptz_location_label, 96}};

// The port and the IP positioning captions share text 98; changing one of them alone takes a new
// id.
constexpr LanguageRetext kPtzSetting[] = {
    {&S::ptz_setting_enable_label, 9},          {&S::ptz_setting_speed_label, 97},
    {&S::ptz_setting_port_label, 99},           {&S::ptz_setting_port_positioning_label, 98},
    {&S::ptz_setting_ip_positioning_label, 98},
};

constexpr LanguageRetext kPip[] = {
    {&S::pip_enable_btn_label, 9},
    {&S::pip_adjust_btn_label, 100},
    {&S::pip_layout_preset_label, 101},
    {&S::pip_title_label, 6},
};
lv_obj_t* S::*const kPipPadded[] = {&S::pip_enable_btn, &S::pip_adjust_btn};

// The title repeats text 100, the caption of the adjust button in kPip.
constexpr LanguageRetext kPipAdjust[] = {
    {&S::pip_adjust_crop_btn_label, 103}, {&S::pip_adjust_scale_btn_label, 102},
    {&S::pip_adjust_position_label, 105}, {&S::pip_adjust_size_label, 104},
    {&S::pip_adjust_title_label, 100},
};

// The item buttons for 106 to 114 share their id with the title of the panel of the same name; 113
// is also the update start button. Some labels here are listed in kRunTime too, such as the four
// T-bar steps and setting_reset_status_label. For these the pass writes the id given in this
// table, so the reset status comes out as text 130.
constexpr LanguageRetext kSetting[] = {
    {&S::setting_title_label, 8},
    {&S::setting_language_item_btn_label, 106},
    {&S::setting_version_item_btn_label, 107},
    {&S::setting_cloud_item_btn_label, 46},
    {&S::setting_ip_item_btn_label, 108},
    {&S::setting_time_item_btn_label, 109},
    {&S::setting_fan_item_btn_label, 110},
    {&S::setting_tbar_item_btn_label, 111},
    {&S::setting_button_test_item_btn_label, 112},
    {&S::setting_update_item_btn_label, 113},
    {&S::setting_reset_item_btn_label, 114},
    {&S::setting_language_title_label, 106},
    {&S::setting_version_title_label, 107},
    {&S::setting_sn_caption_label, 115},
    {&S::setting_cloud_bound_label, 171},
    {&S::setting_cloud_cancel_btn_label, 50},
    {&S::setting_cloud_rebind_btn_label, 173},
    {&S::setting_cloud_code_caption_label, 170},
    {&S::setting_no_internet_label, 174},
    {&S::setting_ip_title_label, 108},
    {&S::setting_gw_row_btn_label, 116},
    {&S::setting_mask_row_btn_label, 117},
    {&S::setting_ip_save_btn_label, 49},
    {&S::setting_time_title_label, 109},
    {&S::setting_time_zone_btn_label, 118},
    {&S::setting_time_auto_btn_label, 119},
    {&S::setting_time_zone_title_label, 118},
    {&S::setting_time_zone_confirm_btn_label, 51},
    {&S::setting_fan_title_label, 110},
    {&S::setting_fan_speed_label, 120},
    {&S::setting_fan_auto_btn_label, 119},
    {&S::setting_tbar_title_label, 111},
    {&S::setting_tbar_step1_label, 121},
    {&S::setting_tbar_step2_label, 122},
    {&S::setting_tbar_step3_label, 123},
    {&S::setting_tbar_step4_label, 124},
    {&S::setting_button_test_title_label, 112},
    {&S::setting_key_pressed_label, 127},
    {&S::setting_update_title_label, 113},
    {&S::setting_update_start_btn_label, 113},
    {&S::setting_reset_title_label, 114},
    {&S::setting_reset_question_label, 128},
    {&S::setting_reset_status_label, 130},
    {&S::setting_reset_yes_btn_label, 131},
    {&S::setting_reset_no_btn_label, 132},
};
// Covers the ten menu items, the gateway and mask rows and the time zone and two auto buttons.
// Save, cancel, confirm, yes and no buttons are not in it.
lv_obj_t* S::*const kSettingPadded[] = {
    &S::setting_language_item_btn, &S::setting_version_item_btn,     &S::setting_cloud_item_btn,
    &S::setting_ip_item_btn,       &S::setting_time_item_btn,        &S::setting_fan_item_btn,
    &S::setting_tbar_item_btn,     &S::setting_button_test_item_btn, &S::setting_update_item_btn,
    &S::setting_reset_item_btn,    &S::setting_gw_row_btn,           &S::setting_mask_row_btn,
    &S::setting_time_zone_btn,     &S::setting_time_auto_btn,        &S::setting_fan_auto_btn,
};

constexpr LanguageRetext kUpdate[] = {
    {&S::update_title_label, 142},
    {&S::update_done_label, 143},
};

// The programme and the six inputs each have a format caption (22) and a bit-rate caption (25).
// Only these fixed captions belong here; the labels with the chosen bit rate are in kRunTime. The
// presets reuse 26 to 31 from the output table, so a change to those texts shows on both screens.
constexpr LanguageRetext kRecordConfig[] = {
    {&S::record_config_title_label, 32},
    {&S::record_config_menu_title_label, 32},
    {&S::record_config_pgm_name_label, 152},
    {&S::record_config_pgm_format_caption_label, 22},
    {&S::record_config_in1_format_caption_label, 22},
    {&S::record_config_in2_format_caption_label, 22},
    {&S::record_config_in3_format_caption_label, 22},
    {&S::record_config_in4_format_caption_label, 22},
    {&S::record_config_in5_format_caption_label, 22},
    {&S::record_config_in6_format_caption_label, 22},
    {&S::record_config_pgm_bitrate_caption_label, 25},
    {&S::record_config_in1_bitrate_caption_label, 25},
    {&S::record_config_in2_bitrate_caption_label, 25},
    {&S::record_config_in3_bitrate_caption_label, 25},
    {&S::record_config_in4_bitrate_caption_label, 25},
    {&S::record_config_in5_bitrate_caption_label, 25},
    {&S::record_config_in6_bitrate_caption_label, 25},
    {&S::record_config_rate_low_btn_label, 26},
    {&S::record_config_rate_medium_low_btn_label, 27},
    {&S::record_config_rate_medium_btn_label, 28},
    {&S::record_config_rate_medium_high_btn_label, 29},
    {&S::record_config_rate_high_btn_label, 30},
    {&S::record_config_rate_ultra_btn_label, 31},
    {&S::record_config_rec_notice_label, 169},
};
// The six format buttons are padded although kRecordConfig has no row for their labels: the pass
// indents them and leaves their texts alone.
lv_obj_t* S::*const kRecordConfigPadded[] = {
    &S::record_config_rate_low_btn,    &S::record_config_rate_medium_low_btn,
    &S::record_config_rate_medium_btn, &S::record_config_rate_medium_high_btn,
    &S::record_config_rate_high_btn,   &S::record_config_rate_ultra_btn,
    &S::record_config_format_1_btn,    &S::record_config_format_2_btn,
    &S::record_config_format_3_btn,    &S::record_config_format_4_btn,
    &S::record_config_format_5_btn,    &S::record_config_format_6_btn,
};

// The lower slider sets the colour spill, so its caption says so (the builder wrote "Edge").
constexpr LanguageRetext kChromaKey[] = {
    {&S::chroma_key_range_label, 181},      {&S::chroma_key_edge_label, 183},
    {&S::chroma_key_click_hint_label, 178}, {&S::chroma_key_rocker_hint_label, 179},
    {&S::chroma_key_title_label, 7},        {&S::chroma_key_picker_btn_label, 180},
    {&S::chroma_key_enable_btn_label, 7},
};
lv_obj_t* S::*const kChromaKeyPadded[] = {&S::chroma_key_enable_btn, &S::chroma_key_picker_btn};

// Each macro fills two neighbouring fields, a pointer and its count, so a length cannot drift from
// its table: ROWS(kHome) gives kHome, 8. std::size needs a real array, which is why even a single
// row is kept in one. NO_PADS gives a count of 0, so the padding loop never reads the null
// pointer.
#define ROWS(a) a, std::size(a)
#define NO_PADS nullptr, 0
// Fields are the prefix, the text rows with their count, and the padded buttons with theirs. The
// prefix is compared as a whole string, so "audio" does not match "audio_advanced"; it must agree
// with the prefixes in kFontButtons and with the "audio" test in the language pass. For audio the
// pass subtracts kAudioCaptionRows from the row count, so kAudio must have at least that many
// rows, or the unsigned result wraps to a huge count.
const LanguageScreen kScreens[] = {
    {"home", ROWS(kHome), NO_PADS},
    {"input", ROWS(kInput), ROWS(kInputPadded)},
    {"ndi_decoder", ROWS(kNdiDecoder), ROWS(kNdiDecoderPadded)},
    {"custom_format", ROWS(kCustomFormat), ROWS(kCustomFormatPadded)},
    {"output", ROWS(kOutput), ROWS(kOutputPadded)},
    {"views", ROWS(kViews), NO_PADS},
    {"effect", ROWS(kEffect), NO_PADS},
    {"audio", ROWS(kAudio), NO_PADS},
    {"audio_advanced", ROWS(kAudioAdvanced), ROWS(kAudioAdvancedPadded)},
    {"ptz", ROWS(kPtz), NO_PADS},
    {"ptz_setting", ROWS(kPtzSetting), NO_PADS},
    {"pip", ROWS(kPip), ROWS(kPipPadded)},
    {"pip_adjust", ROWS(kPipAdjust), NO_PADS},
    {"setting", ROWS(kSetting), ROWS(kSettingPadded)},
    {"update", ROWS(kUpdate), NO_PADS},
    {"record_config", ROWS(kRecordConfig), ROWS(kRecordConfigPadded)},
    {"chroma_key", ROWS(kChromaKey), ROWS(kChromaKeyPadded)},
};
#undef ROWS
#undef NO_PADS

// Two fonts per button, one for each language; the pass picks by lang_get. The font is set on the
// button, and LVGL lets child objects inherit the text font, so a label inside follows unless it
// has a font of its own. An entry whose prefix matches no row of kScreens would never be applied.
const LanguageFontButton kFontButtons[] = {
    {"input", &S::input_foreground_btn, &font_latin_24, &font_ui_40},
    {"input", &S::input_background_btn, &font_latin_24, &font_ui_40},
    {"audio", &S::audio_line_in_btn, &font_ui_32, &font_ui_40},
    {"audio", &S::audio_output_btn, &font_ui_32, &font_ui_40},
};

// What the pages put there while shown: tips, OUTPUT's record and disk states, the disk format
// dialog, the custom format tag, the chosen bit-rate presets and the other pages' run-time texts.
const LanguageRunTimeTexts kRunTime[] = {
    {&S::tips_title_label, {24, 113, 166, 167}},
    {&S::tips_message_label, {38, 39, 144, 150, 151, 168}},
    {&S::tips_action_btn_label, {113}},
    {&S::output_record_state_label, {38, 39}},
    {&S::output_disk_state_label, {40}},
    {&S::output_remaining_label, {41, 53, 56}},
    {&S::output_disk_format_msg_label, {35, 36, 37, 169}},
    {&S::output_custom_tag_label, {154}},
    {&S::output_stream_bitrate_label, {26, 27, 28, 29, 30, 31}},
    {&S::output_record_bitrate_label, {26, 27, 28, 29, 30, 31}},
    // The other pages: titles and captions that follow what is chosen, results and states.
    {&S::audio_advanced_channel_label, {58}},
    {&S::audio_effect_title_label, {70, 71, 72, 73, 74}},
    {&S::audio_effect_item_name_label, {75, 76, 77, 78, 79, 80, 81, 82}},
    {&S::audio_effect_item_name_label, {83, 84, 85, 86, 87, 88, 89, 90}},
    {&S::audio_effect_item_name_label, {91, 92, 93}},
    {&S::audio_effect_item1_name_label, {88, 77, 82, 75}},
    {&S::audio_effect_item2_name_label, {89, 78, 83, 76}},
    {&S::audio_effect_item3_name_label, {90, 79, 84}},
    {&S::audio_effect_item4_name_label, {91, 81, 85}},
    {&S::audio_effect_item5_name_label, {92, 80, 86}},
    {&S::audio_effect_item6_name_label, {93, 87}},
    {&S::chroma_key_edge_label, {183}},
    {&S::custom_format_title_label, {153, 155}},
    {&S::custom_format_field_label, {156, 157, 158}},
    {&S::custom_format_range_label, {159, 160, 161}},
    {&S::img_lib_title_label, {10, 11}},
    {&S::img_lib_loading_label, {15, 16}},
    {&S::input_item_title_label, {10, 11}},
    {&S::ndi_decoder_page_btn_label, {19}},
    {&S::setting_tbar_step1_label, {121}},
    {&S::setting_tbar_step2_label, {122}},
    {&S::setting_tbar_step3_label, {123}},
    {&S::setting_tbar_step4_label, {124}},
    {&S::setting_tbar_result_label, {125, 126}},
    {&S::setting_reset_status_label, {129, 130}},
    {&S::setting_no_internet_label, {174}},
    {&S::setting_cloud_bound_label, {171}},
    {&S::setting_cloud_account_label, {172}},
    {&S::views_save_question_label, {47}},
    {&S::record_config_pgm_bitrate_label, {26, 27, 28, 29, 30, 31}},
    {&S::record_config_in1_bitrate_label, {26, 27, 28, 29, 30, 31}},
    {&S::record_config_in2_bitrate_label, {26, 27, 28, 29, 30, 31}},
    {&S::record_config_in3_bitrate_label, {26, 27, 28, 29, 30, 31}},
    {&S::record_config_in4_bitrate_label, {26, 27, 28, 29, 30, 31}},
    {&S::record_config_in5_bitrate_label, {26, 27, 28, 29, 30, 31}},
    {&S::record_config_in6_bitrate_label, {26, 27, 28, 29, 30, 31}},
};

}  // namespace

// The language pass does not walk this table. A label can fill several rows, so a lookup must not
// stop at the first match: audio_effect_item_name_label has 19 ids, 75 to 93, split into rows of
// 8, 8 and 3.
const LanguageRunTimeTexts* language_run_time_texts(size_t* count) {
    *count = std::size(kRunTime);
    return kRunTime;
}

// `count` is written without a check and must not be null. The returned array is static: it stays
// valid for the whole run and the caller must not free it.
const LanguageScreen* language_screens(size_t* count) {
    *count = std::size(kScreens);
    return kScreens;
}

// One list for all screens, so the caller filters by prefix, as the pass does once per screen.
const LanguageFontButton* language_font_buttons(size_t* count) {
    *count = std::size(kFontButtons);
    return kFontButtons;
}
