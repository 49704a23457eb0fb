// Firmware update screen: title, percentage and progress bar of the download over the lower half,
// and the closing message (hidden at build) that replaces them once the new firmware is in.
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"
#include "panelui/gui/screens/screen_set.h"

using namespace screen_kit;

namespace {

constexpr lv_style_selector_t kUpdateMain = LV_PART_MAIN | LV_STATE_DEFAULT;

// The page code sets the value with animation, which runs over the bar's 1000 ms.
void progress_bar(lv_obj_t*& field, lv_obj_t* parent) {
    lv_obj_t* b = lv_bar_create(parent);
    field = b;
    lv_obj_set_style_anim_time(b, 1000, kUpdateMain);
    lv_bar_set_mode(b, LV_BAR_MODE_NORMAL);
    lv_bar_set_range(b, 0, 100);
    lv_bar_set_value(b, 0, LV_ANIM_OFF);
    lv_obj_set_pos(b, 381, 313);
    lv_obj_set_size(b, 1183, 42);
    lv_obj_set_style_bg_color(b, lv_color_hex(kWhite), kUpdateMain);
    lv_obj_set_style_bg_opa(b, 255, kUpdateMain);
    lv_obj_set_style_bg_grad_dir(b, LV_GRAD_DIR_NONE, kUpdateMain);
    lv_obj_set_style_radius(b, 10, kUpdateMain);
    lv_obj_set_style_shadow_width(b, 0, kUpdateMain);
    const lv_style_selector_t ind = LV_PART_INDICATOR | LV_STATE_DEFAULT;
    lv_obj_set_style_bg_color(b, lv_color_hex(0x2FDA64), ind);
    lv_obj_set_style_bg_opa(b, 255, ind);
    lv_obj_set_style_bg_grad_dir(b, LV_GRAD_DIR_NONE, ind);
    lv_obj_set_style_radius(b, 10, ind);
}

}  // namespace

void setup_screen_update(ScreenSet* ui) {
    static HeaderPoints points;
    lv_obj_t* scr = screen(ui->update_scr);
    common_header(SCREEN_HEADER_FIELDS(ui, update), scr, points);
    lv_obj_t* p = panel(ui->update_main_cont, scr, 0, 540, 1920, 540, LV_SCROLLBAR_MODE_OFF, false);
    title_label(ui->update_title_label, p, 405, 85, 1159, 90, "New firmware downloading…");
    label(ui->update_percent_label, p, 889, 200, 139, 90, "0%", 0x2FDA64, &font_ui_48);
    progress_bar(ui->update_progress_bar, p);
    // The built message ends in a line break; the language pass writes it without.
    lv_obj_t* done = title_label(ui->update_done_label, p, 264, 119, 1391, 270,
                                 "New firmware updated!\nPlease restart the power button.\n");
    lv_obj_add_flag(done, LV_OBJ_FLAG_HIDDEN);
    lv_obj_update_layout(scr);
    bind_events_update(ui);
}
