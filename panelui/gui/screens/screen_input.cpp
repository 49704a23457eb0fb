// Input screen: the item buttons on the lower left; four detail panels at one place on the lower
// right (only the foreground panel shown at build), the gear and the detail title above them.
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"

using namespace screen_kit;

namespace {

// Creates the widgets of the input screen and stores their pointers in the ScreenSet, where
// bind_events_input can reach them. setup_screen_input makes the screen object first, because the
// five panel builders read ui->input_scr as their parent, and binds the events last, once the
// fields are filled. Inside a panel, coordinates count from that panel and not from the screen, so
// a row at y 170 in a detail panel stands at about 540 + 170 = 710 on the display.
constexpr uint32_t kRowGrey = 0x292929;
// A shade darker than kRowGrey, for the rows that carry a switch or a chevron; the rows with radio
// pictures and the two position buttons use kRowGrey.
constexpr uint32_t kInputRowDark = 0x232323;

// Gives the detail panels one shared rectangle, the lower right quarter. Since they cover each
// other exactly, a caller that leaves two of them unhidden would see only the one created later.
lv_obj_t* detail_panel(lv_obj_t*& field, lv_obj_t* scr, lv_scrollbar_mode_t scrollbar,
                       bool hidden) {
    return panel(field, scr, 960, 540, 960, 540, scrollbar, hidden);
}

void build_hdmi_panel(ScreenSet* ui) {
    lv_obj_t* p = detail_panel(ui->input_hdmi_cont, ui->input_scr, LV_SCROLLBAR_MODE_ON, true);
    row_btn(ui->input_hdmi_1_btn, ui->input_hdmi_1_btn_label, p, 42, 170, 872, 140, kRowGrey,
            "  HDMI 1");
    row_btn(ui->input_hdmi_2_btn, ui->input_hdmi_2_btn_label, p, 42, 360, 872, 140, kRowGrey,
            "  HDMI 2");
    back_btn(ui->input_hdmi_back_btn, ui->input_hdmi_back_btn_label, p, 22, 23);
    // The radio pictures are children of the panel, not of the rows, and must be created after the
    // rows to be drawn over them. Their y follows the row by hand: 202 is 32 px below the row top
    // at 170, so moving a row means moving its picture too.
    radio_img(ui->input_hdmi_1_radio_img, p, 782, 202, &img_radio_on);
    radio_img(ui->input_hdmi_2_radio_img, p, 782, 391, &img_radio_off);
}

void build_background_panel(ScreenSet* ui) {
    lv_obj_t* p =
        detail_panel(ui->input_background_cont, ui->input_scr, LV_SCROLLBAR_MODE_OFF, true);
    back_btn(ui->input_background_back_btn, ui->input_background_back_btn_label, p, 22, 23);
    row_btn(ui->input_background_graphic_btn, ui->input_background_graphic_btn_label, p, 45, 360,
            872, 140, kInputRowDark, "  Graphic");
    row_btn(ui->input_background_enable_btn, ui->input_background_enable_btn_label, p, 45, 170, 872,
            140, kInputRowDark, "  Enable");
    switch_(ui->input_background_enable_sw, p, 672, 200);
    chevron(ui->input_background_graphic_imgbtn, ui->input_background_graphic_imgbtn_label, p, 802,
            406);
}

// The position group lies below the visible 540 px and is reached by scrolling.
void build_foreground_panel(ScreenSet* ui) {
    lv_obj_t* p =
        detail_panel(ui->input_foreground_cont, ui->input_scr, LV_SCROLLBAR_MODE_ON, false);
    back_btn(ui->input_foreground_back_btn, ui->input_foreground_back_btn_label, p, 22, 23);
    row_btn(ui->input_foreground_enable_btn, ui->input_foreground_enable_btn_label, p, 44, 170, 872,
            140, kInputRowDark, "  Enable");
    switch_(ui->input_foreground_enable_sw, p, 672, 200);
    row_btn(ui->input_foreground_graphic_btn, ui->input_foreground_graphic_btn_label, p, 45, 360,
            872, 140, kInputRowDark, "  Graphic");
    chevron(ui->input_foreground_graphic_imgbtn, ui->input_foreground_graphic_imgbtn_label, p, 802,
            406);
    letter_space(
        label(ui->input_position_label, p, 109, 559, 205, 54, "Position", kWhite, &font_ui_48), 2);
    // With a height of 119 from y 650 these buttons end at 769, which is 229 px past the panel's
    // 540.
    btn(ui->input_position_x_btn, ui->input_position_x_btn_label, p, 177, 650, 265, 119, kRowGrey,
        60, kWhite, &font_ui_40, "X:1664");
    btn(ui->input_position_y_btn, ui->input_position_y_btn_label, p, 540, 650, 265, 119, kRowGrey,
        60, kWhite, &font_ui_40, "Y:952");
    letter_space(label(ui->input_position_hint_label, p, 325, 566, 590, 38, "Rocker set position",
                       0x2FDA64, &font_ui_32),
                 2);
}

void build_source_panel(ScreenSet* ui) {
    lv_obj_t* p = detail_panel(ui->input_source_cont, ui->input_scr, LV_SCROLLBAR_MODE_OFF, true);
    back_btn(ui->input_source_back_btn, ui->input_source_back_btn_label, p, 22, 23);
    // The rows are 118 px high at a step of 136, so 18 px stay free between them and the last one
    // ends at 406 + 118 = 524, inside the 540 px panel.
    row_btn(ui->input_source_ndi_btn, ui->input_source_ndi_btn_label, p, 42, 134, 872, 118,
            kRowGrey, "  NDI Decoder");
    row_btn(ui->input_source_uvc_btn, ui->input_source_uvc_btn_label, p, 42, 270, 872, 118,
            kRowGrey, "  UVC");
    row_btn(ui->input_source_media_btn, ui->input_source_media_btn_label, p, 41, 406, 872, 118,
            kRowGrey, "  Media");
    radio_img(ui->input_source_ndi_radio_img, p, 782, 153, &img_radio_on);
    radio_img(ui->input_source_uvc_radio_img, p, 782, 288, &img_radio_off);
    radio_img(ui->input_source_media_radio_img, p, 782, 424, &img_radio_off);
    // The trailing space is part of the text: right-aligned, it ends at the label's right edge.
    lv_obj_t* busy = label(ui->input_port_busy_label, p, 238, 315, 536, 32,
                           "port is already in use ", kWhite, &font_ui_32);
    letter_space(busy, 2);
    // The label spans x 238 to 774, so right-aligned text ends just left of the radio column at
    // 782. Its y of 315 puts it on the UVC row, which covers 270 to 388.
    text_align(busy, LV_TEXT_ALIGN_RIGHT);
}

// Item buttons stand on columns x = 42 + 184 c and rows y = 170 and 360, created in this order.
void build_main_panel(ScreenSet* ui) {
    lv_obj_t* p =
        panel(ui->input_main_cont, ui->input_scr, 0, 540, 960, 540, LV_SCROLLBAR_MODE_OFF, false);
    back_btn(ui->input_back_btn, ui->input_back_btn_label, p, 24, 29);
    lv_obj_t* overlay = menu_btn(ui->input_overlay_btn, ui->input_overlay_btn_label, p, 226, 360,
                                 &font_ui_32, "OVER\nLAY");
    // The button is still created, so its fields are filled, but its place at column 1 (42 + 184 =
    // 226) of the lower row looks empty.
    lv_obj_add_flag(overlay, LV_OBJ_FLAG_HIDDEN);
    menu_btn(ui->input_foreground_btn, ui->input_foreground_btn_label, p, 42, 360, &font_latin_24,
             "FORE\nGROUND");
    menu_btn(ui->input_background_btn, ui->input_background_btn_label, p, 778, 170, &font_latin_24,
             "BACK\nGROUND");
    menu_btn(ui->input_in5_btn, ui->input_in5_btn_label, p, 410, 170, &font_ui_40, "IN 5");
    menu_btn(ui->input_in2_btn, ui->input_in2_btn_label, p, 226, 170, &font_ui_40, "IN 2");
    menu_btn(ui->input_in1_btn, ui->input_in1_btn_label, p, 42, 170, &font_ui_40, "IN 1");
    title_label(ui->input_title_label, p, 378, 42, 192, 48, "INPUT");
    menu_btn(ui->input_in6_btn, ui->input_in6_btn_label, p, 594, 170, &font_ui_40, "IN 6");
}

}  // namespace

void setup_screen_input(ScreenSet* ui) {
    // Static so that the points outlive this call: an LVGL line keeps only the address of its
    // point array.
    static HeaderPoints points;
    lv_obj_t* scr = screen(ui->input_scr);
    common_header(SCREEN_HEADER_FIELDS(ui, input), scr, points);
    build_hdmi_panel(ui);
    build_background_panel(ui);
    build_foreground_panel(ui);
    build_source_panel(ui);
    build_main_panel(ui);
    // The gear and the item title hang on the screen itself, so they neither scroll nor hide with
    // a detail panel. They lie within the panels' area and have to be created after the panels to
    // stay on top.
    img_bg_btn(ui->input_settings_btn, ui->input_settings_btn_label, scr, 1807, 558, 95, 95, 20,
               &img_settings_gear, &font_ui_40);
    title_label(ui->input_item_title_label, scr, 1208, 581, 460, 48, "IN 5");
    // LVGL computes positions and sizes lazily; this forces them now, so coordinates are valid
    // before the events are bound.
    lv_obj_update_layout(scr);
    bind_events_input(ui);
}
