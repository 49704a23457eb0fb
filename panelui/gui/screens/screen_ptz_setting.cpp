// PTZ settings screen: a taller panel (from y 460, over the PREVIEW and PROGRAM names) with the
// IN, Enable and Speed rows on the left and the camera's port digits and IP octets on the right.
// The widgets are created interleaved rather than row by row; the order below is the record's.
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"

using namespace screen_kit;

namespace {

// Colour of the hint texts; the same value as the green of the record panels, defined separately
// there.
constexpr uint32_t kPtzAccent = 0x2FDA64;

void setting_row_background(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* p, lv_coord_t y,
                            lv_coord_t h) {
    // The height is a parameter because the IN row is 140 px high while Enable and Speed are 135.
    btn(field, label_field, p, 33, y, 900, h, 0x232323, 90, kWhite, &font_ui_48, "");
}

void setting_row_caption(lv_obj_t*& field, lv_obj_t* p, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                         const char* text) {
    text_align(label(field, p, x, y, w, 40, text, kWhite, &font_ui_40), LV_TEXT_ALIGN_LEFT);
}

void step_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* p, lv_coord_t x, lv_coord_t y,
              const lv_img_dsc_t* image) {
    // The picture decides whether this is a minus or a plus; the helper itself knows nothing of
    // the value being stepped.
    img_bg_btn(field, label_field, p, x, y, 120, 120, 5, image, &font_ui_16);
}

// An octet or port digit: 156 x 150, reading "255" until the page writes the value.
void field_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* p, lv_coord_t x, lv_coord_t y) {
    // Port digits and IP octets share this look, and with it the initial "255", although a port
    // field stands for a single digit. The real values therefore have to be written before the
    // screen is of use.
    btn(field, label_field, p, x, y, 156, 150, 0x141414, 45, kWhite, &font_ui_48, "255");
}

// A 12 x 12 dot between two fields, turned by -3 degrees about a pivot outside it.
void ip_dot(lv_obj_t*& field, lv_obj_t* p, lv_coord_t x, lv_coord_t y) {
    // LVGL takes image angles in tenths of a degree, so -30 is the turn of 3 degrees.
    lv_img_set_angle(img(field, p, x, y, 12, 12, &img_dot_small, true), -30);
}

void value(lv_obj_t*& field, lv_obj_t* p, lv_coord_t x, lv_coord_t y, lv_coord_t w,
           const char* text) {
    // Used for the numbers between a minus and a plus button; the width is passed to suit the
    // digits, 36 for IN and 61 for Speed.
    letter_space(label(field, p, x, y, w, 48, text, kWhite, &font_ui_48), 2);
}

void hint(lv_obj_t*& field, lv_obj_t* p, lv_coord_t x, lv_coord_t y, lv_coord_t w, const char* text,
          lv_text_align_t align) {
    lv_obj_t* l = label(field, p, x, y, w, 40, text, kPtzAccent, &font_ui_40);
    letter_space(l, 2);
    text_align(l, align);
}

// Fields are about 186 px apart and 156 wide, which leaves some 30 px for a dot: the first field
// ends at 994 + 156 = 1150, its dot covers 1160 to 1172, and the next field starts at 1180. The
// dots sit 523 - 422 = 101 px down, towards the lower edge.
void build_ip(ScreenSet* ui, lv_obj_t* p) {
    field_btn(ui->ptz_setting_ip_1_btn, ui->ptz_setting_ip_1_btn_label, p, 994, 422);
    field_btn(ui->ptz_setting_ip_2_btn, ui->ptz_setting_ip_2_btn_label, p, 1180, 422);
    field_btn(ui->ptz_setting_ip_3_btn, ui->ptz_setting_ip_3_btn_label, p, 1365, 422);
    field_btn(ui->ptz_setting_ip_4_btn, ui->ptz_setting_ip_4_btn_label, p, 1552, 422);
    ip_dot(ui->ptz_setting_ip_dot_1_img, p, 1160, 523);
    ip_dot(ui->ptz_setting_ip_dot_2_img, p, 1346, 523);
    ip_dot(ui->ptz_setting_ip_dot_3_img, p, 1532, 523);
}

// Five digits on the same columns as the IP octets plus one at 1736, which ends at 1892. Only the
// first of the four dots is created here; the setup function adds the others later, so a change to
// the dots has to be made in both places.
void build_port(ScreenSet* ui, lv_obj_t* p) {
    field_btn(ui->ptz_setting_port_1_btn, ui->ptz_setting_port_1_btn_label, p, 994, 114);
    field_btn(ui->ptz_setting_port_2_btn, ui->ptz_setting_port_2_btn_label, p, 1180, 114);
    field_btn(ui->ptz_setting_port_3_btn, ui->ptz_setting_port_3_btn_label, p, 1365, 116);
    field_btn(ui->ptz_setting_port_4_btn, ui->ptz_setting_port_4_btn_label, p, 1552, 116);
    field_btn(ui->ptz_setting_port_5_btn, ui->ptz_setting_port_5_btn_label, p, 1736, 115);
    setting_row_caption(ui->ptz_setting_port_label, p, 1013, 19, 175, "Port");
    ip_dot(ui->ptz_setting_port_dot_1_img, p, 1160, 215);
}

}  // namespace

void setup_screen_ptz_setting(ScreenSet* ui) {
    static HeaderPoints points;
    lv_obj_t* scr = screen(ui->ptz_setting_scr);
    common_header(SCREEN_HEADER_FIELDS(ui, ptz_setting), scr, points);
    // Starts 80 px higher than the panels of the PIP and PTZ screens and still ends at 460 + 620 =
    // 1080. Coordinates copied from those screens therefore land 80 px higher.
    lv_obj_t* p =
        panel(ui->ptz_setting_main_cont, scr, 0, 460, 1920, 620, LV_SCROLLBAR_MODE_OFF, false);
    // The three rows span 128 to 268 for IN, 296 to 431 for Enable and 463 to 598 for Speed. Their
    // widgets are siblings laid on top, so each background must precede them.
    setting_row_background(ui->ptz_setting_in_btn, ui->ptz_setting_in_btn_label, p, 128, 140);
    setting_row_caption(ui->ptz_setting_in_label, p, 93, 174, 91, "IN");
    setting_row_caption(ui->ptz_setting_ip_label, p, 1013, 325, 147, "IP");
    back_btn(ui->ptz_setting_back_btn, ui->ptz_setting_back_btn_label, p, 28, 11);
    title_label(ui->ptz_setting_title_label, p, 420, 29, 135, 48, "PTZ");
    build_ip(ui, p);
    // Minus ends at 606 and plus starts at 782; the value label between them is centred at 673 +
    // 18 = 691, close to the middle of that gap at 694.
    step_btn(ui->ptz_setting_in_minus_btn, ui->ptz_setting_in_minus_btn_label, p, 486, 139,
             &img_minus_grey_120);
    step_btn(ui->ptz_setting_in_plus_btn, ui->ptz_setting_in_plus_btn_label, p, 782, 139,
             &img_plus_green_120);
    value(ui->ptz_setting_in_value_label, p, 673, 176, 36, "1");
    setting_row_background(ui->ptz_setting_speed_btn, ui->ptz_setting_speed_btn_label, p, 463, 135);
    setting_row_caption(ui->ptz_setting_speed_label, p, 93, 514, 140, "Speed");
    step_btn(ui->ptz_setting_speed_minus_btn, ui->ptz_setting_speed_minus_btn_label, p, 478, 468,
             &img_minus_grey_120);
    // May come after the Speed widgets because the rows do not overlap, but has to stay ahead of
    // the Enable caption and switch below.
    setting_row_background(ui->ptz_setting_enable_btn, ui->ptz_setting_enable_btn_label, p, 296,
                           135);
    value(ui->ptz_setting_speed_value_label, p, 657, 506, 61, "13");
    step_btn(ui->ptz_setting_speed_plus_btn, ui->ptz_setting_speed_plus_btn_label, p, 779, 468,
             &img_plus_green_120);
    setting_row_caption(ui->ptz_setting_enable_label, p, 93, 341, 151, "Enable");
    // The switch recipe returns its object, and the height is then overridden for this screen.
    // From 310 to 412 it fits within the Enable row.
    lv_obj_set_height(switch_(ui->ptz_setting_enable_sw, p, 710, 310), 102);
    build_port(ui, p);
    // A button without pictures laid over the switch, larger than it in height: 301 to 418.
    // Created later, it takes the touches where it covers the switch, so a tap there does not
    // toggle the switch by itself; code reacting to this button has to change the switch's state.
    imgbtn(ui->ptz_setting_enable_area_imgbtn, ui->ptz_setting_enable_area_imgbtn_label, p, 657,
           301, 267, 117, nullptr, nullptr, &font_ui_12, true);
    // The remaining port dots, in the same gaps between fields as those of the IP row; the fourth,
    // at 1718, precedes the fifth digit at 1736.
    ip_dot(ui->ptz_setting_port_dot_2_img, p, 1346, 215);
    ip_dot(ui->ptz_setting_port_dot_3_img, p, 1532, 215);
    ip_dot(ui->ptz_setting_port_dot_4_img, p, 1718, 215);
    // Hint and "Positioning:" read as one line although they are two labels: the latter is aligned
    // right and ends at 1230 + 260 = 1490, 10 px before the hint at 1500. They share their y with
    // the Port and IP captions.
    hint(ui->ptz_setting_ip_hint_label, p, 1500, 325, 240, "ZOOM +/- ", LV_TEXT_ALIGN_LEFT);
    hint(ui->ptz_setting_port_hint_label, p, 1500, 19, 240, "ZOOM +/- ", LV_TEXT_ALIGN_LEFT);
    hint(ui->ptz_setting_port_positioning_label, p, 1230, 19, 260,
         "Positioning:", LV_TEXT_ALIGN_RIGHT);
    hint(ui->ptz_setting_ip_positioning_label, p, 1230, 325, 260,
         "Positioning:", LV_TEXT_ALIGN_RIGHT);
    // Layout first, binding last: by then the fields are filled in and the coordinates are final.
    lv_obj_update_layout(scr);
    bind_events_ptz_setting(ui);
}
