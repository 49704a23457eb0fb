// PTZ screen: the Zoom and Focus rows on the left, the joystick pad on the right with its four
// chevrons and, created after them, four larger image buttons without pictures that take the
// touches near each chevron. The row backgrounds are buttons that nothing is bound to.
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"

using namespace screen_kit;

namespace {

void row_background(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* p, lv_coord_t y) {
    // The fixed height of 153 matches the row positions used below: Zoom spans 171 to 324 and
    // Focus 348 to 501, with 24 px between them.
    btn(field, label_field, p, 44, y, 872, 153, 0x232323, 90, kWhite, &font_ui_48, "");
}

void row_caption(lv_obj_t*& field, lv_obj_t* p, lv_coord_t y, lv_coord_t w, const char* text) {
    // x 110 puts the caption 66 px inside the row, which starts at 44. It is a sibling of the
    // background and must be created after it.
    text_align(label(field, p, 110, y, w, 40, text, kWhite, &font_ui_40), LV_TEXT_ALIGN_LEFT);
}

// Either picture may be null: the speed badge passes no pressed picture and the hit areas pass
// none at all.
lv_obj_t* ptz_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* p, lv_coord_t x, lv_coord_t y,
                  lv_coord_t w, lv_coord_t h, const lv_img_dsc_t* released,
                  const lv_img_dsc_t* pressed) {
    return imgbtn(field, label_field, p, x, y, w, h, released, pressed, &font_ui_12, true);
}

// Buttons stand in three columns 195 px apart, at x 334, 529 and 724. Zoom and Focus use the same
// left and right arrow pictures: left is wide and far, right is tele and near. The last column
// holds reset on the Zoom row and auto focus on the Focus row.
void build_rows(ScreenSet* ui, lv_obj_t* p) {
    ptz_btn(ui->ptz_auto_focus_imgbtn, ui->ptz_auto_focus_imgbtn_label, p, 724, 364, 120, 120,
            &img_ptz_auto_dark, &img_auto_light_120);
    ptz_btn(ui->ptz_focus_far_imgbtn, ui->ptz_focus_far_imgbtn_label, p, 334, 367, 120, 120,
            &img_ptz_left_dark, &img_ptz_left_green);
    ptz_btn(ui->ptz_zoom_wide_imgbtn, ui->ptz_zoom_wide_imgbtn_label, p, 334, 189, 120, 120,
            &img_ptz_left_dark, &img_ptz_left_green);
    ptz_btn(ui->ptz_focus_near_imgbtn, ui->ptz_focus_near_imgbtn_label, p, 529, 367, 120, 120,
            &img_ptz_right_dark, &img_ptz_right_green);
    ptz_btn(ui->ptz_zoom_tele_imgbtn, ui->ptz_zoom_tele_imgbtn_label, p, 529, 189, 120, 120,
            &img_ptz_right_dark, &img_ptz_right_green);
    ptz_btn(ui->ptz_reset_imgbtn, ui->ptz_reset_imgbtn_label, p, 724, 190, 120, 120,
            &img_reset_dark_120, &img_reset_light_120);
}

// The pad, the speed badge in its middle, the chevrons and then their hit areas.
void build_joystick(ScreenSet* ui, lv_obj_t* p) {
    label(ui->ptz_location_label, p, 1040, 66, 194, 67, "Location", kWhite, &font_ui_40);
    // The pad's centre, 1222 + 218 = 1440 by 49 + 218 = 267, is the reference for the rest: the
    // badge is centred on it exactly (1371 + 69, 198 + 69), and the chevrons lie about 160 px out.
    // Moving the pad means moving the badge, chevrons and hit areas too.
    img(ui->ptz_pad_img, p, 1222, 49, 436, 436, &img_ptz_pad, true);
    ptz_btn(ui->ptz_speed_imgbtn, ui->ptz_speed_imgbtn_label, p, 1371, 198, 138, 138, &img_badge_1,
            nullptr);
    ptz_btn(ui->ptz_left_imgbtn, ui->ptz_left_imgbtn_label, p, 1254, 231, 50, 69,
            &img_ptz_chevron_left_white, &img_ptz_chevron_left_green);
    ptz_btn(ui->ptz_down_imgbtn, ui->ptz_down_imgbtn_label, p, 1406, 402, 69, 50,
            &img_ptz_chevron_down_white, &img_ptz_chevron_down_green);
    ptz_btn(ui->ptz_right_imgbtn, ui->ptz_right_imgbtn_label, p, 1575, 231, 50, 69,
            &img_ptz_chevron_right_white, &img_ptz_chevron_right_green);
    ptz_btn(ui->ptz_up_imgbtn, ui->ptz_up_imgbtn_label, p, 1405, 81, 69, 50,
            &img_ptz_chevron_up_white, &img_ptz_chevron_up_green);
    // LVGL gives a press to the topmost clickable object, so these areas must come after the
    // chevrons. A chevron covered by its area does not get the pressed state from that touch;
    // other code has to set it for the green picture to appear. The areas overlap neither each
    // other nor the badge: the right one starts at x 1538 and the badge ends at 1509.
    ptz_btn(ui->ptz_right_area_imgbtn, ui->ptz_right_area_imgbtn_label, p, 1538, 194, 171, 141,
            nullptr, nullptr);
    ptz_btn(ui->ptz_up_area_imgbtn, ui->ptz_up_area_imgbtn_label, p, 1318, 47, 255, 105, nullptr,
            nullptr);
    ptz_btn(ui->ptz_left_area_imgbtn, ui->ptz_left_area_imgbtn_label, p, 1160, 193, 171, 141,
            nullptr, nullptr);
    ptz_btn(ui->ptz_down_area_imgbtn, ui->ptz_down_area_imgbtn_label, p, 1315, 383, 255, 105,
            nullptr, nullptr);
}

}  // namespace

void setup_screen_ptz(ScreenSet* ui) {
    // Static for the same reason as on the other screens: the header's points must outlive this
    // function.
    static HeaderPoints points;
    lv_obj_t* scr = screen(ui->ptz_scr);
    common_header(SCREEN_HEADER_FIELDS(ui, ptz), scr, points);
    lv_obj_t* p = panel(ui->ptz_main_cont, scr, 0, 540, 1920, 540, LV_SCROLLBAR_MODE_OFF, false);
    // The row backgrounds are full-width buttons, so each has to be created before the caption and
    // image buttons that lie on it. The order among the other widgets here matters less, as they
    // do not overlap.
    row_background(ui->ptz_focus_btn, ui->ptz_focus_btn_label, p, 348);
    back_btn(ui->ptz_back_btn, ui->ptz_back_btn_label, p, 24, 29);
    title_label(ui->ptz_title_label, p, 420, 29, 135, 90, "PTZ");
    row_background(ui->ptz_zoom_btn, ui->ptz_zoom_btn_label, p, 171);
    row_caption(ui->ptz_zoom_label, p, 229, 128, "Zoom");
    row_caption(ui->ptz_focus_label, p, 405, 134, "Focus");
    // Runs after both backgrounds exist; called earlier, the arrows would end up beneath them and
    // be neither seen nor touched.
    build_rows(ui, p);
    build_joystick(ui, p);
    // Ends at 1792 + 95 = 1887, near the right edge of the 1920 px panel and clear of the right
    // hit area, which ends at 1709.
    img_bg_btn(ui->ptz_forward_btn, ui->ptz_forward_btn_label, p, 1792, 28, 95, 95, 5,
               &img_ptz_forward, &font_ui_16);
    // Computes the layout now rather than before the next drawing, so that binding and the first
    // events see final coordinates.
    lv_obj_update_layout(scr);
    bind_events_ptz(ui);
}
