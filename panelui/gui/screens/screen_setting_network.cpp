// SETTINGS detail panels of the network address and the clock: IP settings (with the web page's
// QR code), time and time zone. The IP and time panels hold more than their 540 px and scroll.
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"
#include "panelui/gui/screens/screen_setting_panels.h"

using namespace screen_kit;
using namespace setting_kit;

namespace {

// Shown until the page code writes the web page's address of the device.
constexpr char kQrPlaceholder[] = "http://192.168.1.100";
// sizeof counts the terminating zero, so it gives 21 for 20 characters. The check stops the build
// when the placeholder's length changes.
static_assert(sizeof kQrPlaceholder - 1 == 20, "a 20 character placeholder");

// One of the four numbers of an address. "255" is a placeholder with the largest number of digits
// a byte can have; the value lives only in the label text, and nothing here limits what is written
// there.
void byte_box(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
              lv_coord_t y) {
    value_box(field, label_field, parent, x, y, 120, 120, "255");
}

// A picture rather than a text, so the separators of an address do not depend on the font or on
// the number boxes.
void dot(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y) {
    img(field, parent, x, y, 12, 12, &img_dot_small, true);
}

// The value before or after the selected one in a date or time column, and also the year. It is a
// plain label next to the box, so whoever changes the box has to rewrite both neighbours as well.
lv_obj_t* neighbour(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                    lv_coord_t h, const char* text) {
    lv_obj_t* l = label(field, parent, x, y, w, h, text, kWhite, &font_ui_48);
    letter_space(l, 2);
    return l;
}

void unit(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, const char* text) {
    letter_space(label(field, parent, x, y, 78, 32, text, kWhite, &font_ui_40), 2);
}

// The background strip of one date or time unit, 162 px wide and 321 high. It is a button with an
// empty text, and the value box, the neighbours and the unit letter are its siblings, not its
// children.
void column(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
            lv_coord_t y) {
    btn(field, label_field, parent, x, y, 162, 321, 0x5A6173, 40, kWhite, &font_ui_16, "");
}

// 156 px wide and so 6 px narrower than its column, which leaves a small margin: the month column
// starts at x 60, its box at 62.
void time_value(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                lv_coord_t y, const char* text) {
    value_box(field, label_field, parent, x, y, 156, 156, text);
}

}  // namespace

// Boxes on columns x 278, 437, 596, 753 and rows y 317, 490 (fourth box 491), 663.
void setting_build_ip_panel(ScreenSet* ui) {
    // The content reaches beyond the 540 px of the panel, as the Save button starts at y 870. Mode
    // OFF hides the bar; the user sees no mark of how far the panel is scrolled, unlike in the
    // time panel.
    lv_obj_t* p = detail_panel(ui->setting_ip_cont, ui->setting_scr, LV_SCROLLBAR_MODE_OFF, true);
    back_btn(ui->setting_ip_back_btn, ui->setting_ip_back_btn_label, p, 23, 29);
    title_label(ui->setting_ip_title_label, p, 313, 42, 331, 48, "IP Settings");
    row(ui->setting_dhcp_btn, ui->setting_dhcp_btn_label, p, 44, 135, "  DHCP");
    switch_(ui->setting_dhcp_sw, p, 677, 164);
    // The three address rows are created before the number boxes, which would otherwise be
    // covered. Each box row starts 10 px below its address row (317 for 307), which centres a 120
    // px box in the 140 px row.
    row(ui->setting_ip_row_btn, ui->setting_ip_row_btn_label, p, 44, 307, "  IP");
    row(ui->setting_gw_row_btn, ui->setting_gw_row_btn_label, p, 44, 480, "  GW");
    row(ui->setting_mask_row_btn, ui->setting_mask_row_btn_label, p, 45, 653, "  Mask");
    pill(ui->setting_ip_save_btn, ui->setting_ip_save_btn_label, p, 341, 870, "Save", kAccent,
         &font_ui_40);
    byte_box(ui->setting_ip_1_btn, ui->setting_ip_1_btn_label, p, 278, 317);
    byte_box(ui->setting_ip_2_btn, ui->setting_ip_2_btn_label, p, 437, 317);
    byte_box(ui->setting_ip_3_btn, ui->setting_ip_3_btn_label, p, 596, 317);
    byte_box(ui->setting_ip_4_btn, ui->setting_ip_4_btn_label, p, 753, 317);
    byte_box(ui->setting_gw_1_btn, ui->setting_gw_1_btn_label, p, 278, 490);
    byte_box(ui->setting_gw_2_btn, ui->setting_gw_2_btn_label, p, 437, 490);
    byte_box(ui->setting_gw_3_btn, ui->setting_gw_3_btn_label, p, 596, 490);
    byte_box(ui->setting_gw_4_btn, ui->setting_gw_4_btn_label, p, 753, 491);
    byte_box(ui->setting_mask_1_btn, ui->setting_mask_1_btn_label, p, 278, 663);
    byte_box(ui->setting_mask_2_btn, ui->setting_mask_2_btn_label, p, 437, 663);
    byte_box(ui->setting_mask_3_btn, ui->setting_mask_3_btn_label, p, 596, 663);
    byte_box(ui->setting_mask_4_btn, ui->setting_mask_4_btn_label, p, 753, 663);
    // Each dot stands in the gap between two boxes, near their lower edge: the first box ends at x
    // 278 + 120 = 398, the second starts at 437, and the dot fills 411 to 423. Moving a box column
    // means moving its dots too.
    dot(ui->setting_ip_dot_1_img, p, 411, 402);
    dot(ui->setting_ip_dot_2_img, p, 572, 402);
    dot(ui->setting_ip_dot_3_img, p, 728, 402);
    dot(ui->setting_gw_dot_1_img, p, 411, 570);
    dot(ui->setting_gw_dot_2_img, p, 571, 570);
    dot(ui->setting_gw_dot_3_img, p, 728, 570);
    dot(ui->setting_mask_dot_1_img, p, 411, 745);
    dot(ui->setting_mask_dot_2_img, p, 570, 745);
    dot(ui->setting_mask_dot_3_img, p, 728, 745);
    // Made directly with the toolkit and not by a recipe, so the record field is written by hand
    // on the next line. The two colours are the dark modules and the light background.
    lv_obj_t* qr = lv_qrcode_create(p, 100, lv_color_hex(0x2C3224), lv_color_hex(kWhite));
    ui->setting_ip_qrcode = qr;
    // The length is passed without the terminating zero, which would otherwise become part of the
    // coded text. A later update with a real address has to count in the same way.
    lv_qrcode_update(qr, kQrPlaceholder, sizeof kQrPlaceholder - 1);
    lv_obj_set_pos(qr, 750, 14);
    // Repeats the 100 px given at creation, which fix the size of the drawn code; change both
    // together. At (750, 14) it ends at y 114, above the DHCP row at 135.
    lv_obj_set_size(qr, 100, 100);
}

// Top to bottom: Auto (y 134), time zone (307), year (480), then the month, day, hour and minute
// columns at slightly different heights, each with its previous value above the box, the next
// below and its unit letter at the box's lower right.
void setting_build_time_panel(ScreenSet* ui) {
    lv_obj_t* p = detail_panel(ui->setting_time_cont, ui->setting_scr, LV_SCROLLBAR_MODE_ON, true);
    // The four strips come first, because the boxes, neighbours and unit letters lie on top of
    // them and would be hidden by a strip created later.
    column(ui->setting_month_col_btn, ui->setting_month_col_btn_label, p, 60, 657);
    column(ui->setting_day_col_btn, ui->setting_day_col_btn_label, p, 288, 656);
    column(ui->setting_hour_col_btn, ui->setting_hour_col_btn_label, p, 510, 650);
    column(ui->setting_minute_col_btn, ui->setting_minute_col_btn_label, p, 732, 655);
    // The sample values match their neighbours further down: month 11 between 10 and 12, day 27
    // between 26 and 28, hour 15 between 14 and 16, minute 50 between 49 and 51. All are fixed
    // texts and no clock is read here.
    time_value(ui->setting_month_btn, ui->setting_month_btn_label, p, 62, 738, "11");
    time_value(ui->setting_day_btn, ui->setting_day_btn_label, p, 290, 736, "27");
    time_value(ui->setting_hour_btn, ui->setting_hour_btn_label, p, 513, 740, "15");
    time_value(ui->setting_minute_btn, ui->setting_minute_btn_label, p, 737, 738, "50");
    backdrop(ui->setting_year_row_cont, p, 44, 480, 872, 140, 90, kRow);
    // The field named up gets the right arrow at x 766, the one named down the left arrow at 138,
    // with the year between them. Both need the backdrop above to exist first, or it would cover
    // them.
    setting_kit::chevron(ui->setting_year_up_imgbtn, ui->setting_year_up_imgbtn_label, p, 766, 505,
                         66, 90, &img_setting_chevron_right_white_66,
                         &img_setting_chevron_right_green_66);
    setting_kit::chevron(ui->setting_year_down_imgbtn, ui->setting_year_down_imgbtn_label, p, 138,
                         506, 66, 90, &img_setting_chevron_left_white_66,
                         &img_setting_chevron_left_green_66);
    neighbour(ui->setting_year_label, p, 388, 528, 202, 48, "2025");
    neighbour(ui->setting_month_next_label, p, 88, 916, 112, 71, "12");
    neighbour(ui->setting_month_prev_label, p, 83, 681, 112, 71, "10");
    neighbour(ui->setting_day_next_label, p, 318, 916, 112, 71, "28");
    neighbour(ui->setting_day_prev_label, p, 312, 681, 112, 71, "26");
    neighbour(ui->setting_minute_prev_label, p, 756, 681, 112, 71, "49");
    neighbour(ui->setting_minute_next_label, p, 758, 916, 112, 71, "51");
    neighbour(ui->setting_hour_next_label, p, 536, 916, 112, 71, "16");
    title_label(ui->setting_time_title_label, p, 274, 43, 417, 48, "Time Settings");
    back_btn(ui->setting_time_back_btn, ui->setting_time_back_btn_label, p, 24, 29);
    neighbour(ui->setting_hour_prev_label, p, 534, 681, 112, 71, "14");
    // The unit letters come after the value boxes because they overlap them: the month box spans x
    // 62 to 218 and y 738 to 894, and its letter starts at (153, 827).
    unit(ui->setting_month_unit_label, p, 153, 827, "M");
    unit(ui->setting_day_unit_label, p, 383, 823, "D");
    unit(ui->setting_hour_unit_label, p, 605, 821, "h");
    unit(ui->setting_minute_unit_label, p, 828, 819, "m");
    // The row texts are indented by spaces, leading and trailing ones kept.
    row(ui->setting_time_zone_btn, ui->setting_time_zone_btn_label, p, 44, 307,
        "   Time Zone Select ");
    setting_kit::chevron(ui->setting_time_zone_arrow_imgbtn,
                         ui->setting_time_zone_arrow_imgbtn_label, p, 778, 340, 42, 56,
                         &img_setting_chevron_right_white_42, &img_setting_chevron_right_green_42);
    row(ui->setting_time_auto_btn, ui->setting_time_auto_btn_label, p, 43, 134, "    Auto");
    // Stands at the right of the Auto row, 31 px below the row's top at 134. It is a sibling of
    // the row button, so switch and row are separate widgets and nothing here links their states.
    switch_(ui->setting_time_auto_sw, p, 671, 165);
}

void setting_build_time_zone_panel(ScreenSet* ui) {
    lv_obj_t* p =
        detail_panel(ui->setting_time_zone_cont, ui->setting_scr, LV_SCROLLBAR_MODE_OFF, true);
    // The zone is shown one at a time between the two arrows: the left one ends at x 231, the
    // right one starts at 741, and the label fills 282 to 671. "UTC" is only the text at build.
    letter_space(
        label(ui->setting_time_zone_label, p, 282, 182, 389, 40, "UTC", kWhite, &font_ui_40), 2);
    // Passes its own size instead of the defaults of pill. With 373 px from x 293 its middle is at
    // 479.5, the middle of the 960 px panel.
    pill(ui->setting_time_zone_confirm_btn, ui->setting_time_zone_confirm_btn_label, p, 293, 333,
         "Confirm", 0x21CB7F, &font_ui_40, 373, 107);
    setting_kit::chevron(ui->setting_time_zone_prev_imgbtn, ui->setting_time_zone_prev_imgbtn_label,
                         p, 173, 167, 58, 71, &img_setting_chevron_left_white_58,
                         &img_setting_chevron_left_green_58);
    setting_kit::chevron(ui->setting_time_zone_next_imgbtn, ui->setting_time_zone_next_imgbtn_label,
                         p, 741, 168, 58, 71, &img_setting_chevron_right_white_58,
                         &img_setting_chevron_right_green_58);
    letter_space(title_label(ui->setting_time_zone_title_label, p, 282, 43, 389, 48, "Time Zone"),
                 2);
    back_btn(ui->setting_time_zone_back_btn, ui->setting_time_zone_back_btn_label, p, 23, 29);
}
