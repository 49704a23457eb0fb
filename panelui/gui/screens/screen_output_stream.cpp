// OUTPUT screen: the bit-rate list, the display mode panel (never shown) and the stream panel.
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_output_panels.h"
#include "panelui/gui/screens/screen_recipes.h"

using namespace screen_kit;

namespace {

// Dark is the colour of ordinary rate rows; the lighter grey marks the Low rate and also serves
// the Bitrate, Mode and destination rows.
constexpr uint32_t kStreamRowGrey = 0x292929;
constexpr uint32_t kStreamRowDark = 0x232323;

// Same position and size as the panels in screen_output_record.cpp, so the OUTPUT panels take up
// the same quarter of the screen. Keep the two helpers in step.
lv_obj_t* stream_right_panel(lv_obj_t*& field, lv_obj_t* scr, lv_scrollbar_mode_t scrollbar) {
    return panel(field, scr, 960, 540, 960, 540, scrollbar, true);
}

// A value on the right end of a row: white font_ui_32, aligned right.
void row_value(lv_obj_t*& field, lv_obj_t* p, lv_coord_t x, lv_coord_t y, lv_coord_t h,
               const char* text, bool hidden) {
    // The fixed width of 344 sets where the text ends: x 453 gives 797, left of the Bitrate
    // chevron at 805. Pass x with that end in mind.
    lv_obj_t* l = label(field, p, x, y, 344, h, text, kWhite, &font_ui_32);
    text_align(l, LV_TEXT_ALIGN_RIGHT);
    // A hidden object still exists and can be given text; LVGL just leaves it out of drawing and
    // touch handling.
    if (hidden) lv_obj_add_flag(l, LV_OBJ_FLAG_HIDDEN);
}

// A destination row: a 868 x 200 button whose URL lies on it as a sibling label.
void url_row(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* p, lv_coord_t y) {
    // The button's own text stays empty. The URL goes into a separate label because that one has
    // another font, letter spacing and a box of its own.
    btn(field, label_field, p, 51, y, 868, 200, kStreamRowGrey, 90, kWhite, &font_latin_18, "");
}

void url_label(lv_obj_t*& field, lv_obj_t* p, lv_coord_t y) {
    // Starts empty. The box runs from x 104 to 864, inside the button's 51 to 919, and its height
    // of 127 leaves room for a URL that takes more than one line.
    letter_space(label(field, p, 104, y, 760, 127, "", kWhite, &font_ui_28), 2);
}

}  // namespace

// Rows from the top: Low .. Ultra; created from the bottom up, Low alone in the lighter grey.
void output_build_bitrate_panel(ScreenSet* ui) {
    // Rows are about 136 px apart and Ultra ends at 814 + 118 = 932, so the list is taller than
    // the 540 px panel and has to scroll.
    lv_obj_t* p = stream_right_panel(ui->output_bitrate_cont, ui->output_scr, LV_SCROLLBAR_MODE_ON);
    row_btn(ui->output_rate_ultra_btn, ui->output_rate_ultra_btn_label, p, 42, 814, 868, 118,
            kStreamRowDark, "Ultra (32Mbps)");
    row_btn(ui->output_rate_high_btn, ui->output_rate_high_btn_label, p, 42, 678, 868, 118,
            kStreamRowDark, "High (16Mbps)");
    row_btn(ui->output_rate_medium_high_btn, ui->output_rate_medium_high_btn_label, p, 42, 542, 868,
            118, kStreamRowDark, "Medium High (8Mbps)");
    row_btn(ui->output_rate_medium_btn, ui->output_rate_medium_btn_label, p, 42, 406, 868, 118,
            kStreamRowDark, "Medium (6Mbps)");
    row_btn(ui->output_rate_medium_low_btn, ui->output_rate_medium_low_btn_label, p, 42, 271, 868,
            118, kStreamRowDark, "Medium Low (4Mbps)");
    // The lighter grey here goes with the "on" radio picture further down: as built, Low is the
    // marked rate. Code that marks another rate has to update both the row and its radio picture.
    row_btn(ui->output_rate_low_btn, ui->output_rate_low_btn_label, p, 42, 134, 868, 118,
            kStreamRowGrey, "Low (2Mbps)");
    title_label(ui->output_bitrate_title_label, p, 369, 27, 213, 48, "Bitrate");
    back_btn(ui->output_bitrate_back_btn, ui->output_bitrate_back_btn_label, p, 24, 28);
    // The radio pictures are siblings of the rows, created after them so that they lie on top, 18
    // to 20 px below each row's top (698 - 678 = 20 for High). Their creation order differs from
    // that of the rows, so do not match the two by child index; use the named fields.
    radio_img(ui->output_rate_high_radio_img, p, 782, 698, &img_radio_off);
    radio_img(ui->output_rate_medium_high_radio_img, p, 782, 561, &img_radio_off);
    radio_img(ui->output_rate_medium_radio_img, p, 782, 425, &img_radio_off);
    radio_img(ui->output_rate_medium_low_radio_img, p, 782, 289, &img_radio_off);
    radio_img(ui->output_rate_low_radio_img, p, 782, 154, &img_radio_on);
    radio_img(ui->output_rate_ultra_radio_img, p, 782, 832, &img_radio_off);
}

void output_build_mode_panel(ScreenSet* ui) {
    lv_obj_t* p = stream_right_panel(ui->output_mode_cont, ui->output_scr, LV_SCROLLBAR_MODE_OFF);
    back_btn(ui->output_mode_back_btn, ui->output_mode_back_btn_label, p, 24, 29);
    title_label(ui->output_mode_title_label, p, 373, 29, 213, 48, "Mode");
    btn(ui->output_mode_vertical_btn, ui->output_mode_vertical_btn_label, p, 167, 170, 626, 140,
        0x868686, 90, kWhite, &font_ui_40, "Vertical");
    // The returned pointer is kept just to hide the button. Hiding it rather than leaving it out
    // keeps its ScreenSet field pointing to a live object.
    lv_obj_t* horizontal =
        btn(ui->output_mode_horizontal_btn, ui->output_mode_horizontal_btn_label, p, 161, 351, 626,
            140, kStreamRowDark, 90, kWhite, &font_ui_40, "Horizontal");
    lv_obj_add_flag(horizontal, LV_OBJ_FLAG_HIDDEN);
}

// From the top: title, Stream, Bitrate, (hidden) Mode, NDI Encoder, the cloud heading and the
// four destinations; created from the bottom up.
void output_build_stream_panel(ScreenSet* ui) {
    // The fourth destination ends at 1478 + 200 = 1678, about three times the panel's height, so
    // most rows are reached by scrolling.
    lv_obj_t* p = stream_right_panel(ui->output_stream_cont, ui->output_scr, LV_SCROLLBAR_MODE_ON);
    // The four buttons come before the URL labels, since a label created earlier would be covered
    // by its button.
    url_row(ui->output_url4_btn, ui->output_url4_btn_label, p, 1478);
    url_row(ui->output_url3_btn, ui->output_url3_btn_label, p, 1248);
    url_row(ui->output_url2_btn, ui->output_url2_btn_label, p, 1020);
    url_row(ui->output_url1_btn, ui->output_url1_btn_label, p, 792);
    // Each label starts 32 to 36 px below the top of its button, for example 1510 - 1478 = 32.
    // Moving a destination means changing the y in both places.
    url_label(ui->output_url4_label, p, 1510);
    url_label(ui->output_url3_label, p, 1284);
    url_label(ui->output_url2_label, p, 1054);
    url_label(ui->output_url1_label, p, 825);
    // Icon and heading are centred on one line: 695 + 32 = 727 and 706 + 20 = 726. They fill the
    // gap between the NDI row, ending at 631, and the first destination at 792.
    img(ui->output_cloud_img, p, 121, 695, 64, 64, &img_output_globe, true);
    label(ui->output_cloud_label, p, 207, 706, 260, 40, "ZEL Cloud", kWhite, &font_ui_40);

    row_btn(ui->output_ndi_btn, ui->output_ndi_btn_label, p, 44, 491, 872, 140, kStreamRowDark,
            "  NDI Encoder");
    switch_(ui->output_ndi_sw, p, 651, 523);

    // The Mode row spans y 480 to 620 and so overlaps the NDI row at 491 to 631. Being created
    // later it would cover that row, and only the hidden flag prevents it. Showing Mode requires
    // new positions for the rows below it.
    lv_obj_t* mode = row_btn(ui->output_stream_mode_btn, ui->output_stream_mode_btn_label, p, 44,
                             480, 872, 140, kStreamRowGrey, "  Mode");
    lv_obj_add_flag(mode, LV_OBJ_FLAG_HIDDEN);
    // Chevron and value are siblings of the Mode row, so hiding the row does not hide them. All
    // three carry the flag and must be shown or hidden together.
    lv_obj_t* mode_chevron =
        chevron(ui->output_stream_mode_imgbtn, ui->output_stream_mode_imgbtn_label, p, 803, 526);
    lv_obj_add_flag(mode_chevron, LV_OBJ_FLAG_HIDDEN);
    row_value(ui->output_stream_mode_label, p, 452, 536, 35, "Horizontal", true);

    row_btn(ui->output_stream_bitrate_btn, ui->output_stream_bitrate_btn_label, p, 44, 310, 872,
            140, kStreamRowGrey, "  Bitrate");
    chevron(ui->output_stream_bitrate_imgbtn, ui->output_stream_bitrate_imgbtn_label, p, 805, 363);
    // This text and the Bitrate value on the record panel are separate labels with the same
    // initial text; writing one does not change the other.
    row_value(ui->output_stream_bitrate_label, p, 453, 368, 32, "Medium High (8Mbps)", false);

    row_btn(ui->output_stream_onoff_btn, ui->output_stream_onoff_btn_label, p, 44, 138, 872, 140,
            kStreamRowDark, "  Stream");
    // Created after its row so that it lies above it and receives the touch.
    switch_(ui->output_stream_sw, p, 651, 164);
    back_btn(ui->output_stream_back_btn, ui->output_stream_back_btn_label, p, 23, 28);
    title_label(ui->output_stream_title_label, p, 375, 28, 213, 48, "Stream");
}
