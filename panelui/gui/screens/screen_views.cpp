// VIEWS screen: ten view slots (five columns at x = 105 + 250 c, rows at y 168 and 340; slot 1
// a little off the grid), the Load and Save mode buttons, and the save confirmation panel, which
// is visible at build over slots 3 to 5 and 8 to 10 until the page code hides it.
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"

using namespace screen_kit;

namespace {

// Fixes the size at 120 x 120 and the label font, so that the slots differ only in place and
// pictures. The dark picture goes first and the light one second, in the order imgbtn receives
// them.
void slot_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* p, lv_coord_t x, lv_coord_t y,
              const lv_img_dsc_t* dark, const lv_img_dsc_t* light) {
    imgbtn(field, label_field, p, x, y, 120, 120, dark, light, &font_ui_12, true);
}

// Slot 4 shows the grid: column 3 gives 105 + 250 * 3 = 855. Slot 10 is created before slot 9, so
// a child index does not give the slot number; use the ScreenSet fields.
void build_slots(ScreenSet* ui, lv_obj_t* p) {
    slot_btn(ui->views_slot_1_imgbtn, ui->views_slot_1_imgbtn_label, p, 103, 167, &img_views_1_dark,
             &img_views_1_light);
    slot_btn(ui->views_slot_2_imgbtn, ui->views_slot_2_imgbtn_label, p, 355, 168, &img_views_2_dark,
             &img_views_2_light);
    slot_btn(ui->views_slot_3_imgbtn, ui->views_slot_3_imgbtn_label, p, 605, 168, &img_views_3_dark,
             &img_views_3_light);
    slot_btn(ui->views_slot_4_imgbtn, ui->views_slot_4_imgbtn_label, p, 855, 168, &img_views_4_dark,
             &img_views_4_light);
    slot_btn(ui->views_slot_5_imgbtn, ui->views_slot_5_imgbtn_label, p, 1105, 168,
             &img_views_5_dark, &img_views_5_light);
    slot_btn(ui->views_slot_6_imgbtn, ui->views_slot_6_imgbtn_label, p, 105, 340, &img_views_6_dark,
             &img_views_6_light);
    slot_btn(ui->views_slot_7_imgbtn, ui->views_slot_7_imgbtn_label, p, 355, 340, &img_views_7_dark,
             &img_views_7_light);
    slot_btn(ui->views_slot_8_imgbtn, ui->views_slot_8_imgbtn_label, p, 605, 340, &img_views_8_dark,
             &img_views_8_light);
    slot_btn(ui->views_slot_10_imgbtn, ui->views_slot_10_imgbtn_label, p, 1105, 340,
             &img_views_10_dark, &img_views_10_light);
    slot_btn(ui->views_slot_9_imgbtn, ui->views_slot_9_imgbtn_label, p, 855, 340, &img_views_9_dark,
             &img_views_9_light);
}

// The question and both buttons are children of the container, so their coordinates count from it
// and hiding the container hides them too. It starts at x 476, just clear of slot 2, which ends at
// 355 + 120 = 475.
void build_save_confirm(ScreenSet* ui, lv_obj_t* p) {
    lv_obj_t* c =
        panel(ui->views_save_confirm_cont, p, 476, 171, 900, 293, LV_SCROLLBAR_MODE_OFF, false);
    letter_space(label(ui->views_save_question_label, c, 19, 59, 859, 80,
                       "Save the view 1\xEF\xBC\x9F", kWhite, &font_ui_48),
                 2);
    btn(ui->views_save_cancel_btn, ui->views_save_cancel_btn_label, c, 105, 157, 290, 110, 0x868686,
        78, kWhite, &font_ui_32, "Cancel");
    btn(ui->views_save_confirm_btn, ui->views_save_confirm_btn_label, c, 505, 148, 290, 110,
        0x2FDA64, 78, kWhite, &font_ui_32, "Confirm");
}

}  // namespace

void setup_screen_views(ScreenSet* ui) {
    // Static, so the points outlive this call along with the screen built from them.
    static HeaderPoints points;
    lv_obj_t* scr = screen(ui->views_scr);
    common_header(SCREEN_HEADER_FIELDS(ui, views), scr, points);
    lv_obj_t* p = panel(ui->views_main_cont, scr, 0, 540, 1920, 540, LV_SCROLLBAR_MODE_OFF, false);
    back_btn(ui->views_back_btn, ui->views_back_btn_label, p, 24, 29);
    title_label(ui->views_title_label, p, 731, 16, 457, 48, "VIEWS");
    build_slots(ui, p);
    btn(ui->views_load_btn, ui->views_load_btn_label, p, 1375, 168, 427, 120, 0x292929, 45, kWhite,
        &font_ui_40, "Load");
    btn(ui->views_save_btn, ui->views_save_btn_label, p, 1375, 340, 429, 120, 0x292929, 45, kWhite,
        &font_ui_40, "Save");
    // Has to come after the slots: LVGL draws later siblings on top, and built earlier the panel
    // would lie beneath them.
    build_save_confirm(ui, p);
    lv_obj_update_layout(scr);
    // Comes last because the binder is handed only the ScreenSet, whose widget fields must be
    // filled by then.
    bind_events_views(ui);
}
