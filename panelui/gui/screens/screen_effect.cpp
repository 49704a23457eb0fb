// EFFECT screen: fifteen checkable image buttons, one per transition effect, on a grid of ten
// columns (x = 72 + 184 c) and two rows (y = 168 + 172 r). Their creation order is not the
// reading order; the comment on each row gives the grid place and the effect number it selects.
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"

using namespace screen_kit;

namespace {

// A 120 x 120 effect button at grid column c, row r: dark released, light pressed.
void effect_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* p, int c, int r,
                const lv_img_dsc_t* dark, const lv_img_dsc_t* light) {
    imgbtn(field, label_field, p, (lv_coord_t)(72 + 184 * c), (lv_coord_t)(168 + 172 * r), 120, 120,
           dark, light, &font_ui_12, true);
}

}  // namespace

void setup_screen_effect(ScreenSet* ui) {
    static HeaderPoints points;
    lv_obj_t* scr = screen(ui->effect_scr);
    common_header(SCREEN_HEADER_FIELDS(ui, effect), scr, points);
    lv_obj_t* p = panel(ui->effect_main_cont, scr, 0, 540, 1920, 540, LV_SCROLLBAR_MODE_OFF, false);
    back_btn(ui->effect_back_btn, ui->effect_back_btn_label, p, 24, 29);
    title_label(ui->effect_title_label, p, 835, 29, 250, 48, "EFFECT\n");
    // effect 4
    effect_btn(ui->effect_wipe_down_imgbtn, ui->effect_wipe_down_imgbtn_label, p, 0, 0,
               &img_effect_wipe_down_dark, &img_effect_wipe_down_light);
    // effect 3
    effect_btn(ui->effect_wipe_right_imgbtn, ui->effect_wipe_right_imgbtn_label, p, 1, 0,
               &img_effect_wipe_right_dark, &img_effect_wipe_right_light);
    // effect 1
    effect_btn(ui->effect_overlap_imgbtn, ui->effect_overlap_imgbtn_label, p, 2, 0,
               &img_effect_overlap_dark, &img_effect_overlap_light);
    // effect 0
    effect_btn(ui->effect_plain_imgbtn, ui->effect_plain_imgbtn_label, p, 3, 0,
               &img_effect_plain_dark, &img_effect_plain_light);
    // effect 6
    effect_btn(ui->effect_cross_out_imgbtn, ui->effect_cross_out_imgbtn_label, p, 8, 0,
               &img_effect_cross_out_dark, &img_effect_cross_out_light);
    // effect 2
    effect_btn(ui->effect_box_out_imgbtn, ui->effect_box_out_imgbtn_label, p, 9, 0,
               &img_effect_box_out_dark, &img_effect_box_out_light);
    // effect 8
    effect_btn(ui->effect_wipe_up_imgbtn, ui->effect_wipe_up_imgbtn_label, p, 0, 1,
               &img_effect_wipe_up_dark, &img_effect_wipe_up_light);
    // effect 7
    effect_btn(ui->effect_wipe_left_imgbtn, ui->effect_wipe_left_imgbtn_label, p, 1, 1,
               &img_effect_wipe_left_dark, &img_effect_wipe_left_light);
    // effect 14
    effect_btn(ui->effect_disc_out_imgbtn, ui->effect_disc_out_imgbtn_label, p, 4, 0,
               &img_effect_disc_out_dark, &img_effect_disc_out_light);
    // effect 13
    effect_btn(ui->effect_box_in_imgbtn, ui->effect_box_in_imgbtn_label, p, 5, 0,
               &img_effect_box_in_dark, &img_effect_box_in_light);
    // effect 5
    effect_btn(ui->effect_disc_corner_imgbtn, ui->effect_disc_corner_imgbtn_label, p, 6, 0,
               &img_effect_disc_corner_dark, &img_effect_disc_corner_light);
    // effect 11
    effect_btn(ui->effect_cross_in_imgbtn, ui->effect_cross_in_imgbtn_label, p, 7, 0,
               &img_effect_cross_in_dark, &img_effect_cross_in_light);
    // effect 9
    effect_btn(ui->effect_split_left_right_imgbtn, ui->effect_split_left_right_imgbtn_label, p, 2,
               1, &img_effect_split_left_right_dark, &img_effect_split_left_right_light);
    // effect 10
    effect_btn(ui->effect_split_up_down_imgbtn, ui->effect_split_up_down_imgbtn_label, p, 3, 1,
               &img_effect_split_up_down_dark, &img_effect_split_up_down_light);
    // effect 12
    effect_btn(ui->effect_bars_right_imgbtn, ui->effect_bars_right_imgbtn_label, p, 4, 1,
               &img_effect_bars_right_dark, &img_effect_bars_right_light);
    lv_obj_update_layout(scr);
    bind_events_effect(ui);
}
