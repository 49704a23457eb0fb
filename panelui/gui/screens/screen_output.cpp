// OUTPUT screen: the menu panel on the lower left; ten panels at one place on the lower right, all
// hidden at build (the page code shows one at a time); the recording notice above them all.
// This file holds the menu, test pattern and format panels and the notice; the stream and record
// panels are in screen_output_stream.cpp and screen_output_record.cpp.
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_output_panels.h"
#include "panelui/gui/screens/screen_recipes.h"

using namespace screen_kit;

namespace {

// Builds the output screen by creating the screen object and header and then running one builder
// per panel, each of which finds its parent in ui->output_scr and leaves its widgets in the
// ScreenSet. The right-hand panels share one rectangle, so the order of the calls in
// setup_screen_output is also their stacking order. Events are bound at the very end, when the
// fields of the panels are filled.
constexpr uint32_t kOutputRowGrey = 0x292929;

// Fixes place, size and the hidden flag, leaving scrollbar and background to the caller; here only
// the recording notice replaces the default background.
lv_obj_t* right_panel(lv_obj_t*& field, lv_obj_t* scr, lv_scrollbar_mode_t scrollbar,
                      uint32_t bg = kPanelBg) {
    return panel(field, scr, 960, 540, 960, 540, scrollbar, true, bg);
}

void build_menu(ScreenSet* ui) {
    lv_obj_t* p =
        panel(ui->output_main_cont, ui->output_scr, 0, 540, 960, 540, LV_SCROLLBAR_MODE_OFF, false);
    back_btn(ui->output_back_btn, ui->output_back_btn_label, p, 24, 29);
    // The buttons stand 184 px apart from x 42 (Format 42, Stream 226, Record 410, Test Pattern
    // 594). They are not created from left to right, so a child index does not give the column.
    menu_btn(ui->output_record_btn, ui->output_record_btn_label, p, 410, 170, &font_ui_40,
             "Record");
    menu_btn(ui->output_stream_btn, ui->output_stream_btn_label, p, 226, 170, &font_ui_40,
             "Stream");
    menu_btn(ui->output_format_btn, ui->output_format_btn_label, p, 42, 170, &font_ui_40, "Format");
    title_label(ui->output_title_label, p, 345, 28, 250, 48, "OUTPUT");
    menu_btn(ui->output_test_pattern_btn, ui->output_test_pattern_btn_label, p, 594, 170,
             &font_ui_40, "Test\nPattern");
}

void build_test_pattern(ScreenSet* ui) {
    lv_obj_t* p = right_panel(ui->output_test_pattern_cont, ui->output_scr, LV_SCROLLBAR_MODE_OFF);
    back_btn(ui->output_test_pattern_back_btn, ui->output_test_pattern_back_btn_label, p, 22, 23);
    row_btn(ui->output_color_bar_btn, ui->output_color_bar_btn_label, p, 45, 170, 872, 140,
            kOutputRowGrey, "  Color Bar");
    title_label(ui->output_test_pattern_title_label, p, 252, 28, 460, 48, "Test Pattern");
    switch_(ui->output_color_bar_sw, p, 664, 201);
}

// The rows lie custom, 2160p60, 2160p50, 2160p30, 1080p60, 1080p50 from the top; the custom row
// is created last.
void build_format_list(ScreenSet* ui) {
    lv_obj_t* p = right_panel(ui->output_format_cont, ui->output_scr, LV_SCROLLBAR_MODE_ON);
    back_btn(ui->output_format_back_btn, ui->output_format_back_btn_label, p, 22, 23);
    // Rows are 118 px high at a step of about 136. The lowest, at 816, ends at 934, so the list
    // runs 394 px past the 540 px panel and has to scroll.
    row_btn(ui->output_format_2160p60_btn, ui->output_format_2160p60_btn_label, p, 41, 272, 872,
            118, kOutputRowGrey, "  3840 x 2160 @ 60");
    row_btn(ui->output_format_2160p50_btn, ui->output_format_2160p50_btn_label, p, 40, 408, 872,
            118, kOutputRowGrey, "  3840 x 2160 @ 50");
    row_btn(ui->output_format_2160p30_btn, ui->output_format_2160p30_btn_label, p, 44, 544, 872,
            118, kOutputRowGrey, "  3840 x 2160 @ 30");
    row_btn(ui->output_format_1080p60_btn, ui->output_format_1080p60_btn_label, p, 41, 680, 872,
            118, kOutputRowGrey, "  1920 x 1080 @ 60");
    row_btn(ui->output_format_1080p50_btn, ui->output_format_1080p50_btn_label, p, 41, 816, 872,
            118, kOutputRowGrey, "  1920 x 1080 @ 50");
    row_btn(ui->output_format_custom_btn, ui->output_format_custom_btn_label, p, 43, 135, 872, 118,
            kOutputRowGrey, "  3840 x 2160 @ 50");
    // Each picture sits 19 or 20 px below the top of its row (292 for the row at 272, 155 for the
    // one at 135). Pictures and rows are separate children of the panel, so both must be moved
    // together.
    radio_img(ui->output_format_2160p60_radio_img, p, 781, 292, &img_radio_on);
    radio_img(ui->output_format_2160p50_radio_img, p, 781, 427, &img_radio_off);
    radio_img(ui->output_format_2160p30_radio_img, p, 781, 563, &img_radio_off);
    radio_img(ui->output_format_1080p60_radio_img, p, 781, 699, &img_radio_off);
    radio_img(ui->output_format_1080p50_radio_img, p, 781, 836, &img_radio_off);
    radio_img(ui->output_format_custom_radio_img, p, 782, 155, &img_radio_off);
    title_label(ui->output_format_title_label, p, 252, 28, 460, 48, "Format");
    // A child of the panel, so it scrolls away with the rows. It ends at y 105, clear of the first
    // row at 135.
    img_bg_btn(ui->output_custom_edit_btn, ui->output_custom_edit_btn_label, p, 837, 10, 95, 95, 20,
               &img_settings_gear, &font_ui_40);

    // The tag marks the custom row, whose text at build is the same as that of the 2160p50 row. It
    // spans x 514 to 715 and so ends before the radio picture at 782.
    lv_obj_t* tag =
        label(ui->output_custom_tag_label, p, 514, 170, 201, 48, "Custom", 0x2F92DA, &font_ui_48);
    lv_obj_set_style_border_width(tag, 2, LV_PART_MAIN);
    lv_obj_set_style_border_opa(tag, 255, LV_PART_MAIN);
    lv_obj_set_style_border_color(tag, lv_color_hex(0x2F92DA), LV_PART_MAIN);
    lv_obj_set_style_border_side(tag, LV_BORDER_SIDE_FULL, LV_PART_MAIN);
    lv_obj_set_style_radius(tag, 15, LV_PART_MAIN);
    letter_space(tag, 2);
}

void build_rec_notice(ScreenSet* ui) {
    lv_obj_t* p =
        right_panel(ui->output_rec_notice_cont, ui->output_scr, LV_SCROLLBAR_MODE_OFF, kBlack);
    // An opacity of 192 out of 255 is about 75 percent, so the panel underneath stays faintly
    // visible through the black.
    lv_obj_set_style_bg_opa(p, 192, LV_PART_MAIN);
    lv_obj_t* l = label(ui->output_rec_notice_label, p, 75, 252, 800, 48,
                        "Recording active! Stop first.", 0xFF0000, &font_ui_48);
    letter_space(l, 2);
}

}  // namespace

void setup_screen_output(ScreenSet* ui) {
    // Has to outlive this call, since LVGL lines refer to their points by address; a rebuilt
    // screen uses the same array again.
    static HeaderPoints points;
    lv_obj_t* scr = screen(ui->output_scr);
    common_header(SCREEN_HEADER_FIELDS(ui, output), scr, points);
    build_menu(ui);
    build_test_pattern(ui);
    output_build_bitrate_panel(ui);
    output_build_mode_panel(ui);
    output_build_stream_panel(ui);
    output_build_record_panel(ui);
    output_build_disk_info_panel(ui);
    output_build_config_panel(ui);
    output_build_disk_format_panel(ui);
    build_format_list(ui);
    // Must stay the last panel built: LVGL draws later children on top, and a panel created after
    // the notice would cover it.
    build_rec_notice(ui);
    // Works out the pending positions and sizes now instead of at the next refresh, so they are
    // valid when the events are bound.
    lv_obj_update_layout(scr);
    bind_events_output(ui);
}
