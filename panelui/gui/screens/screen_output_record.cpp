// OUTPUT screen: the record panel, the disk information panel, the recording configuration panel
// (never shown) and the disk format dialog.
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_output_panels.h"
#include "panelui/gui/screens/screen_recipes.h"

using namespace screen_kit;

namespace {

// The same two greys are defined again under other names in screen_output_stream.cpp, so a change
// of row colour has to be made in both files to keep the OUTPUT panels alike.
constexpr uint32_t kRecordRowGrey = 0x292929;
constexpr uint32_t kRecordRowDark = 0x232323;
constexpr uint32_t kRecordGreen = 0x2FDA64;

// Places a 960 x 540 panel at 960,540, the lower right quarter of a 1920 x 1080 screen. The
// builders below use the returned panel as parent, so their coordinates count from its corner.
// `scr` must already exist when a builder runs.
lv_obj_t* record_right_panel(lv_obj_t*& field, lv_obj_t* scr, lv_scrollbar_mode_t scrollbar) {
    return panel(field, scr, 960, 540, 960, 540, scrollbar, true);
}

// White text laid over the record button, letter space 2.
void state_label(lv_obj_t*& field, lv_obj_t* p, lv_coord_t y, lv_coord_t w, const char* text) {
    // x is fixed at 334 so that both texts start 40 px right of the disk icon, which spans 94 to
    // 294. The y passed in counts from the panel, not from the record button beneath.
    letter_space(label(field, p, 334, y, w, 32, text, kWhite, &font_ui_32), 2);
}

// Left-aligned white font_ui_40 text of the disk information panel.
void info_label(lv_obj_t*& field, lv_obj_t* p, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                const char* text) {
    text_align(label(field, p, x, y, w, 40, text, kWhite, &font_ui_40), LV_TEXT_ALIGN_LEFT);
}

}  // namespace

// From the top: title, record button, Bitrate, Configuration, Disk Info and Disk Format rows; the
// disk and record labels and icons are siblings laid over the record button, not its children.
void output_build_record_panel(ScreenSet* ui) {
    // The last row ends at 900 + 140 = 1040, well past the panel's height of 540, so this panel
    // has to scroll and shows its scrollbar.
    lv_obj_t* p = record_right_panel(ui->output_record_cont, ui->output_scr, LV_SCROLLBAR_MODE_ON);
    back_btn(ui->output_record_back_btn, ui->output_record_back_btn_label, p, 23, 28);
    title_label(ui->output_record_title_label, p, 373, 29, 213, 48, "Record");
    // The caption's indent is the two spaces at the start of its text. The chevron and value that
    // belong to a row are separate siblings placed by panel coordinates, so moving a row means
    // moving them by the same amount.
    row_btn(ui->output_record_bitrate_btn, ui->output_record_bitrate_btn_label, p, 44, 380, 872,
            140, kRecordRowGrey, "  Bitrate");
    row_btn(ui->output_record_config_btn, ui->output_record_config_btn_label, p, 44, 550, 872, 140,
            kRecordRowGrey, "  Configuration");
    row_btn(ui->output_disk_info_btn, ui->output_disk_info_btn_label, p, 44, 720, 872, 140,
            kRecordRowGrey, "  Disk Info");
    row_btn(ui->output_disk_format_btn, ui->output_disk_format_btn_label, p, 44, 900, 872, 140,
            kRecordRowGrey, "  Disk Format");
    // Serves as the backdrop for the state labels and icons, so it must be created before them:
    // LVGL draws later siblings on top. It spans y 154 to 354, which leaves 26 px above the
    // Bitrate row. Its own text is empty.
    btn(ui->output_record_status_btn, ui->output_record_status_btn_label, p, 44, 154, 872, 200,
        kRecordRowDark, 90, kWhite, &font_ui_48, "");
    // The chevrons sit 42 to 46 px below the top of their rows, for example 422 - 380 = 42 for
    // Bitrate and 946 - 900 = 46 for Disk Format.
    chevron(ui->output_record_bitrate_imgbtn, ui->output_record_bitrate_imgbtn_label, p, 800, 422);
    chevron(ui->output_record_config_imgbtn, ui->output_record_config_imgbtn_label, p, 800, 595);
    chevron(ui->output_disk_info_imgbtn, ui->output_disk_info_imgbtn_label, p, 800, 765);
    chevron(ui->output_disk_format_imgbtn, ui->output_disk_format_imgbtn_label, p, 800, 946);
    // The two states are stacked inside the button: 199 - 154 = 45 px and 273 - 154 = 119 px below
    // its top edge.
    state_label(ui->output_disk_state_label, p, 199, 336, "No Disk");
    state_label(ui->output_record_state_label, p, 273, 339, "Stop");
    img(ui->output_record_state_img, p, 718, 187, 136, 136, &img_output_record_red, true);
    img(ui->output_disk_img, p, 94, 207, 200, 100, &img_output_usb_white, true);
    // The box ends at 449 + 344 = 793, just short of the chevron at 800. Aligned right, a longer
    // or shorter rate name keeps that end and grows to the left.
    lv_obj_t* value = label(ui->output_record_bitrate_label, p, 449, 431, 344, 32,
                            "Medium High (8Mbps)", kWhite, &font_ui_32);
    text_align(value, LV_TEXT_ALIGN_RIGHT);
}

void output_build_disk_info_panel(ScreenSet* ui) {
    // The lowest content is the box, ending at 178 + 347 = 525, so everything fits into the 540 px
    // and no scrollbar is needed.
    lv_obj_t* p =
        record_right_panel(ui->output_disk_info_cont, ui->output_scr, LV_SCROLLBAR_MODE_OFF);
    back_btn(ui->output_disk_info_back_btn, ui->output_disk_info_back_btn_label, p, 24, 29);
    title_label(ui->output_disk_info_title_label, p, 349, 29, 270, 90, "Disk Info");
    // A button with empty text used as the dark backdrop. The labels, bar and swatches lie on it
    // as siblings and must be created after it, or it would cover them.
    btn(ui->output_disk_info_box_btn, ui->output_disk_info_box_btn_label, p, 44, 178, 884, 347,
        kRecordRowDark, 90, kWhite, &font_ui_48, "");
    info_label(ui->output_remaining_label, p, 100, 232, 657, "Remaining time 265 mins");

    // The bar is made with plain LVGL calls, so its pointer has to be stored in the ScreenSet by
    // hand on the next line; other code can reach the bar through that field.
    lv_obj_t* bar = lv_bar_create(p);
    ui->output_disk_usage_bar = bar;
    // The 1000 ms apply to value changes made with LV_ANIM_ON; the initial value below is set with
    // LV_ANIM_OFF and appears at once.
    lv_obj_set_style_anim_time(bar, 1000, LV_PART_MAIN);
    lv_bar_set_mode(bar, LV_BAR_MODE_NORMAL);
    // With a range of 0 to 100 the value reads as a percentage, and the initial 50 fills half the
    // track. LVGL clamps values outside the range to its ends.
    lv_bar_set_range(bar, 0, 100);
    lv_bar_set_value(bar, 50, LV_ANIM_OFF);
    lv_obj_set_pos(bar, 96, 291);
    lv_obj_set_size(bar, 766, 57);
    lv_obj_set_style_bg_opa(bar, 255, LV_PART_MAIN);
    // The track is the free space and the indicator the used space. The two swatches below form
    // the legend with the same colours, white for free and green for used, so bar and legend must
    // be changed together.
    lv_obj_set_style_bg_color(bar, lv_color_hex(kWhite), LV_PART_MAIN);
    lv_obj_set_style_bg_grad_dir(bar, LV_GRAD_DIR_NONE, LV_PART_MAIN);
    lv_obj_set_style_radius(bar, 10, LV_PART_MAIN);
    lv_obj_set_style_shadow_width(bar, 0, LV_PART_MAIN);
    lv_obj_set_style_bg_opa(bar, 255, LV_PART_INDICATOR);
    lv_obj_set_style_bg_color(bar, lv_color_hex(kRecordGreen), LV_PART_INDICATOR);
    lv_obj_set_style_bg_grad_dir(bar, LV_GRAD_DIR_NONE, LV_PART_INDICATOR);
    // Same radius as the track, so the ends of the fill follow the ends of the bar.
    lv_obj_set_style_radius(bar, 10, LV_PART_INDICATOR);

    // Swatch and caption keep the same distance in both columns: 170 - 97 = 73 for Used and 656 -
    // 583 = 73 for Free.
    btn(ui->output_used_swatch_btn, ui->output_used_swatch_btn_label, p, 97, 368, 50, 50,
        kRecordGreen, 40, kWhite, &font_ui_16, "");
    btn(ui->output_free_swatch_btn, ui->output_free_swatch_btn_label, p, 583, 365, 50, 50, kWhite,
        40, kWhite, &font_ui_16, "");
    info_label(ui->output_used_caption_label, p, 170, 376, 150, "Used");
    info_label(ui->output_free_caption_label, p, 656, 376, 150, "Free");
    // The amounts are labels of their own under the captions, so they can be rewritten without
    // touching "Used" or "Free".
    info_label(ui->output_used_label, p, 170, 440, 200, "2.42G");
    info_label(ui->output_free_label, p, 656, 440, 200, "2.42G");
}

void output_build_config_panel(ScreenSet* ui) {
    // Although the panel is never shown, building it gives its ScreenSet fields live objects, so
    // code that refers to them does not meet an unset pointer.
    lv_obj_t* p = record_right_panel(ui->output_config_cont, ui->output_scr, LV_SCROLLBAR_MODE_OFF);
    back_btn(ui->output_config_back_btn, ui->output_config_back_btn_label, p, 24, 29);
    title_label(ui->output_config_title_label, p, 277, 29, 406, 90, "Configuration");
    row_btn(ui->output_rec_audio_btn, ui->output_rec_audio_btn_label, p, 41, 170, 872, 140,
            kRecordRowGrey, "  Rec Audio");
    // Lies over the Rec Audio row as a sibling, so it must be created after the row to be visible
    // and to get the touch.
    switch_(ui->output_rec_audio_sw, p, 651, 201);
}

void output_build_disk_format_panel(ScreenSet* ui) {
    lv_obj_t* p =
        record_right_panel(ui->output_disk_format_cont, ui->output_scr, LV_SCROLLBAR_MODE_OFF);
    // The box is only a backdrop. Title, message and buttons are children of `p`, not of the box,
    // so their coordinates count from the panel: the message at 91,190 is 21 px in and 58 px down
    // from the box's corner at 70,132. Moving the box does not move them.
    lv_obj_t* box = panel(ui->output_disk_format_box_cont, p, 70, 132, 842, 385,
                          LV_SCROLLBAR_MODE_OFF, false, kRecordRowGrey);
    // Hides the border through its opacity; the border width stays as the panel helper left it.
    lv_obj_set_style_border_opa(box, 0, LV_PART_MAIN);
    lv_obj_set_style_radius(box, 80, LV_PART_MAIN);
    back_btn(ui->output_disk_format_back_btn, ui->output_disk_format_back_btn_label, p, 24, 29);
    title_label(ui->output_disk_format_title_label, p, 306, 29, 362, 48, "Disk Format");
    // The text ends in a non-ASCII character written as UTF-8 byte escapes, so the label's font
    // must contain that glyph. A plain ASCII font would not show it.
    label(ui->output_disk_format_msg_label, p, 91, 190, 800, 97,
          "Confirm to format the USB disk\xEF\xBC\x9F", kWhite, &font_ui_40);
    // Both buttons end at y 460, inside the box, which ends at 132 + 385 = 517. They are only
    // created here: this builder attaches no event to them, so what No and Yes do is decided by
    // the code that binds their fields.
    btn(ui->output_disk_format_no_btn, ui->output_disk_format_no_btn_label, p, 163, 350, 290, 110,
        0x979797, 60, kWhite, &font_ui_40, "No");
    btn(ui->output_disk_format_yes_btn, ui->output_disk_format_yes_btn_label, p, 534, 350, 290, 110,
        kRecordGreen, 60, kWhite, &font_ui_40, "Yes");
}
