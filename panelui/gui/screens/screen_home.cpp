// Home screen: names, formats and indicators over the live multiview, transparent buttons over the
// six input cells, and the two main-menu panels (panel 1 hidden, panel 2 shown at build).
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"
#include "panelui/gui/screens/screen_set.h"

using namespace screen_kit;

namespace {

// Input name: plate, video text colour, font_ui_32.
void name_label(lv_obj_t*& field, lv_obj_t* scr, lv_coord_t x, lv_coord_t y, const char* text) {
    // The label is 32 px high and the format label starts 32 px below it (743 and 775), so the two
    // plates touch and read as one block.
    label_plate(label(field, scr, x, y, 186, 32, text, kVideoText, &font_ui_32));
}

// Input format: plate, video text colour, font_latin_24, letter space 2.
void format_label(lv_obj_t*& field, lv_obj_t* scr, lv_coord_t x, lv_coord_t y, const char* text) {
    // The label is kept in a variable because two more recipes are applied to it. The width
    // matches the name label, so both plates line up.
    lv_obj_t* l = label(field, scr, x, y, 186, 26, text, kVideoText, &font_latin_24);
    label_plate(l);
    letter_space(l, 2);
}

void indicator_label(lv_obj_t*& field, lv_obj_t* scr, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                     lv_coord_t h, const char* text, const lv_font_t* font) {
    // The caller gives size and font because this serves both the large 48 px words and the small
    // time counters under them.
    label_plate(label(field, scr, x, y, w, h, text, kWhite, font));
}

void meter_label(lv_obj_t*& field, lv_obj_t* scr, lv_coord_t x, const char* text) {
    // All four meter captions share y 831 and one size, so only x is passed.
    lv_obj_t* l = label(field, scr, x, 831, 66, 26, text, kVideoText, &font_latin_24);
    label_plate(l);
    letter_space(l, 2);
}

// Transparent button over an input cell with a green 4 px border.
void window_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* scr, lv_coord_t x, lv_coord_t y,
                lv_coord_t w, lv_coord_t h) {
    lv_obj_t* b = transparent_btn(field, label_field, scr, x, y, w, h, 0, &font_ui_16);
    lv_obj_set_style_border_width(b, 4, LV_PART_MAIN);
    lv_obj_set_style_border_opa(b, 255, LV_PART_MAIN);
    lv_obj_set_style_border_color(b, lv_color_hex(0x00FF00), LV_PART_MAIN);
    lv_obj_set_style_border_side(b, LV_BORDER_SIDE_FULL, LV_PART_MAIN);
}

// Both menu panels take the same place, the bottom 270 px across the full width (810 + 270 =
// 1080), so only one of them is meant to be visible at a time.
lv_obj_t* menu_panel(lv_obj_t*& field, lv_obj_t* scr, bool hidden) {
    return panel(field, scr, 0, 810, 1920, 270, LV_SCROLLBAR_MODE_OFF, hidden, 0x292929);
}

// Fixes the size at 120 x 120. With the usual y of 60 a button ends at 180 inside its panel, which
// leaves 20 px before the caption at 200.
void menu_imgbtn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* panel_obj, lv_coord_t x,
                 lv_coord_t y, const lv_img_dsc_t* released, const lv_img_dsc_t* pressed) {
    imgbtn(field, label_field, panel_obj, x, y, 120, 120, released, pressed, &font_ui_12, true);
}

// Only x and width vary. A caption with the same x and width as its button shares the button's
// centre line.
void menu_caption(lv_obj_t*& field, lv_obj_t* panel_obj, lv_coord_t x, lv_coord_t w,
                  const char* text) {
    label(field, panel_obj, x, 200, w, 28, text, kWhite, &font_ui_28);
}

}  // namespace

// Creation order sets the stacking: labels first, then the frame lines, then the cell buttons, and
// the menu panels last so that they cover the lower row of cells.
void setup_screen_home(ScreenSet* ui) {
    // Static because LVGL lines refer to their point array for as long as they exist and do not
    // copy it.
    static HeaderPoints points;
    lv_obj_t* scr = screen(ui->home_scr);

    // The four upper names stand at x 150, 637, 1117 and 1597, one per cell. Inputs 5 and 6 reuse
    // the first two columns 265 px lower.
    name_label(ui->home_in1_name_label, scr, 150, 743, "HDMI 1");
    name_label(ui->home_in2_name_label, scr, 637, 743, "HDMI 2");
    name_label(ui->home_in3_name_label, scr, 1117, 743, "SDI 1");
    name_label(ui->home_in4_name_label, scr, 1597, 743, "SDI 2");
    name_label(ui->home_in5_name_label, scr, 150, 1008, "IN 5");
    name_label(ui->home_in6_name_label, scr, 637, 1008, "IN 6");
    // These formats are start texts that stay until other code sets the real state. Each x repeats
    // that of the name above it.
    format_label(ui->home_in1_format_label, scr, 150, 775, "1920x1080@60");
    format_label(ui->home_in2_format_label, scr, 637, 775, "1920x1080@60");
    format_label(ui->home_in3_format_label, scr, 1117, 775, "NO INPUT");
    format_label(ui->home_in4_format_label, scr, 1597, 775, "NO INPUT");
    format_label(ui->home_in5_format_label, scr, 150, 1040, "1920x1080@60");
    format_label(ui->home_in6_format_label, scr, 637, 1040, "1920x1080@60");
    // The recording and on-air indicators fill the space right of the sixth cell, each with a time
    // counter 56 or 57 px below its word. The counters are narrower, so they have a larger x to
    // stay near the centre of the word.
    indicator_label(ui->home_rec_label, scr, 1545, 961, 270, 48, "REC", &font_ui_48);
    indicator_label(ui->home_rec_time_label, scr, 1604, 1017, 164, 24, "000:00:00", &font_latin_24);
    indicator_label(ui->home_onair_label, scr, 1545, 845, 270, 48, "ON AIR", &font_ui_48);
    indicator_label(ui->home_onair_time_label, scr, 1600, 902, 164, 24, "000:00:00",
                    &font_latin_24);
    // The steps between the captions are 117, 118 and 120 px, so the positions are listed and not
    // computed.
    meter_label(ui->home_mic1_label, scr, 987, "MIC1");
    meter_label(ui->home_mic2_label, scr, 1104, "MIC2");
    meter_label(ui->home_mic3_label, scr, 1222, "MIC3");
    meter_label(ui->home_line_label, scr, 1342, "LINE");

    // The home frame is the common header without its IN 5 and IN 6 labels.
    common_header({&ui->home_frame_cont,
                   {&ui->home_frame_line_1, &ui->home_frame_line_2, &ui->home_frame_line_3,
                    &ui->home_frame_line_4, &ui->home_frame_line_5},
                   &ui->home_preview_label,
                   &ui->home_program_label,
                   nullptr,
                   nullptr},
                  scr, points);

    // These buttons come after the labels, so they lie above them and a press on a name or format
    // reaches the cell's button.
    window_btn(ui->home_in1_window_btn, ui->home_in1_window_btn_label, scr, 3, 539, 478, 272);
    window_btn(ui->home_in2_window_btn, ui->home_in2_window_btn_label, scr, 479, 539, 482, 272);
    window_btn(ui->home_in3_window_btn, ui->home_in3_window_btn_label, scr, 959, 539, 482, 272);
    window_btn(ui->home_in4_window_btn, ui->home_in4_window_btn_label, scr, 1439, 539, 478, 272);
    // The lower cells start at y 809, one pixel above the menu panels. While a menu is shown,
    // these two buttons are almost completely under it.
    window_btn(ui->home_in5_window_btn, ui->home_in5_window_btn_label, scr, 3, 809, 478, 268);
    window_btn(ui->home_in6_window_btn, ui->home_in6_window_btn_label, scr, 479, 809, 482, 268);

    // Built hidden, but its buttons and captions are created at once, so their fields can be used
    // by the binder before the panel is first shown.
    lv_obj_t* menu1 = menu_panel(ui->home_menu_1_cont, scr, true);
    // The six buttons stand 312 px apart: 120, 432, 744, 1056, 1368 and 1680. The last ends at
    // 1800, which leaves the same 120 px margin on both sides.
    menu_imgbtn(ui->home_menu_input_imgbtn, ui->home_menu_input_imgbtn_label, menu1, 120, 60,
                &img_home_input_rel, &img_home_input_pr);
    menu_imgbtn(ui->home_menu_output_imgbtn, ui->home_menu_output_imgbtn_label, menu1, 432, 60,
                &img_home_output_rel, &img_home_output_pr);
    menu_imgbtn(ui->home_menu_audio_imgbtn, ui->home_menu_audio_imgbtn_label, menu1, 744, 60,
                &img_home_audio_rel, &img_home_audio_pr);
    menu_imgbtn(ui->home_menu_views_imgbtn, ui->home_menu_views_imgbtn_label, menu1, 1056, 60,
                &img_home_views_rel, &img_home_views_pr);
    menu_imgbtn(ui->home_menu_effect_imgbtn, ui->home_menu_effect_imgbtn_label, menu1, 1368, 60,
                &img_home_effect_rel, &img_home_effect_pr);
    menu_imgbtn(ui->home_menu_ptz_imgbtn, ui->home_menu_ptz_imgbtn_label, menu1, 1680, 61,
                &img_home_ptz_rel, &img_home_ptz_pr);
    menu_caption(ui->home_menu_input_label, menu1, 120, 120, "INPUT");
    menu_caption(ui->home_menu_output_label, menu1, 432, 120, "OUTPUT");
    menu_caption(ui->home_menu_audio_label, menu1, 744, 120, "AUDIO");
    menu_caption(ui->home_menu_views_label, menu1, 1056, 120, "VIEWS");
    menu_caption(ui->home_menu_effect_label, menu1, 1368, 120, "EFFECT");
    menu_caption(ui->home_menu_ptz_label, menu1, 1680, 120, "PTZ");

    // Created after the first panel, so it would lie above it if both were visible. Code that
    // switches menus has to hide one and show the other.
    lv_obj_t* menu2 = menu_panel(ui->home_menu_2_cont, scr, false);
    menu_imgbtn(ui->home_menu_pip_imgbtn, ui->home_menu_pip_imgbtn_label, menu2, 120, 60,
                &img_home_pip_rel, &img_home_pip_pr);
    menu_imgbtn(ui->home_menu_key_imgbtn, ui->home_menu_key_imgbtn_label, menu2, 432, 60,
                &img_home_key_rel, &img_home_key_pr);
    menu_imgbtn(ui->home_menu_settings_imgbtn, ui->home_menu_settings_imgbtn_label, menu2, 744, 60,
                &img_home_settings_rel, &img_home_settings_pr);
    menu_caption(ui->home_menu_pip_label, menu2, 120, 120, "PIP");
    menu_caption(ui->home_menu_key_label, menu2, 432, 120, "KEY");
    // This caption is 160 px wide instead of 120 to hold the longer word. It starts 18 px left of
    // its button, which keeps the two centres within 2 px (806 and 804).
    menu_caption(ui->home_menu_settings_label, menu2, 726, 160, "SETTINGS");

    // Computes positions now instead of at the next refresh, so later code reads valid
    // coordinates.
    lv_obj_update_layout(scr);
    // Runs after every widget exists, because callbacks can only be attached to created objects.
    bind_events_home(ui);
}
