// PIP screen: the Enable and Adjust rows on the left, the seven layout presets on the right. The
// presets are plain buttons whose background picture swaps for its light twin when the page code
// checks them; they carry no checkable flag, so a click alone never marks one.
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"

using namespace screen_kit;

namespace {

// LVGL selectors combine a part with a state. A property set with one of these applies while the
// object is in that state and falls back to the default look when the state is cleared, so no code
// has to restore the dark picture.
constexpr lv_style_selector_t kChecked = LV_PART_MAIN | LV_STATE_CHECKED;
constexpr lv_style_selector_t kDisabled = LV_PART_MAIN | LV_STATE_DISABLED;

// A 120 x 120 preset: `dark` as its background picture, `light` when checked (no border).
void preset_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* p, lv_coord_t x, lv_coord_t y,
                const lv_img_dsc_t* dark, const lv_img_dsc_t* light) {
    // Gives the button its normal look with the dark picture; the calls after it describe just the
    // checked state.
    lv_obj_t* b = img_bg_btn(field, label_field, p, x, y, 120, 120, 20, dark, &font_ui_40);
    // No fill in the checked state, so that nothing but the light picture forms the button's face.
    lv_obj_set_style_bg_opa(b, 0, kChecked);
    lv_obj_set_style_border_width(b, 0, kChecked);
    lv_obj_set_style_radius(b, 20, kChecked);
    lv_obj_set_style_shadow_width(b, 0, kChecked);
    // LVGL keeps the pointer to the descriptor and does not copy the picture, so `light` must stay
    // valid as long as the button. The image symbols passed in below are globals.
    lv_obj_set_style_bg_img_src(b, light, kChecked);
    lv_obj_set_style_bg_img_opa(b, 255, kChecked);
    lv_obj_set_style_text_color(b, lv_color_hex(kBlack), kChecked);
    lv_obj_set_style_text_font(b, &font_latin_12, kChecked);
    lv_obj_set_style_text_opa(b, 255, kChecked);
}

// The Adjust row carries a disabled look that nothing uses yet.
void disabled_look(lv_obj_t* b) {
    // Takes effect once LV_STATE_DISABLED is added to the object: grey fill and black text, with
    // the radius given again for that state.
    lv_obj_set_style_bg_opa(b, 255, kDisabled);
    lv_obj_set_style_bg_color(b, lv_color_hex(0x616161), kDisabled);
    lv_obj_set_style_bg_grad_dir(b, LV_GRAD_DIR_NONE, kDisabled);
    lv_obj_set_style_border_width(b, 0, kDisabled);
    lv_obj_set_style_radius(b, 90, kDisabled);
    lv_obj_set_style_shadow_width(b, 0, kDisabled);
    lv_obj_set_style_text_color(b, lv_color_hex(kBlack), kDisabled);
    lv_obj_set_style_text_font(b, &font_ui_12, kDisabled);
    lv_obj_set_style_text_opa(b, 255, kDisabled);
}

// Five presets in the first row, 170 px apart from x 1040, which leaves 50 px between the 120 px
// pictures and ends at 1840. The other two reuse the first two columns at y 370. Nothing here
// makes the presets exclusive: code that checks one has to clear the state on the others.
void build_presets(ScreenSet* ui, lv_obj_t* p) {
    preset_btn(ui->pip_top_left_btn, ui->pip_top_left_btn_label, p, 1040, 195,
               &img_pip_top_left_dark, &img_pip_top_left_light);
    preset_btn(ui->pip_top_right_btn, ui->pip_top_right_btn_label, p, 1210, 195,
               &img_pip_top_right_dark, &img_pip_top_right_light);
    preset_btn(ui->pip_bottom_left_btn, ui->pip_bottom_left_btn_label, p, 1380, 195,
               &img_pip_bottom_left_dark, &img_pip_bottom_left_light);
    preset_btn(ui->pip_bottom_right_btn, ui->pip_bottom_right_btn_label, p, 1550, 192,
               &img_pip_bottom_right_dark, &img_pip_bottom_right_light);
    preset_btn(ui->pip_center_btn, ui->pip_center_btn_label, p, 1720, 200, &img_pip_center_dark,
               &img_pip_center_light);
    preset_btn(ui->pip_fullscreen_btn, ui->pip_fullscreen_btn_label, p, 1040, 370,
               &img_pip_fullscreen_dark, &img_pip_fullscreen_light);
    preset_btn(ui->pip_side_by_side_btn, ui->pip_side_by_side_btn_label, p, 1210, 370,
               &img_pip_side_by_side_dark, &img_pip_side_by_side_light);
}

}  // namespace

void setup_screen_pip(ScreenSet* ui) {
    // Static, so that the storage handed to the header stays valid after this function returns; a
    // local would be gone while the widgets live on.
    static HeaderPoints points;
    lv_obj_t* scr = screen(ui->pip_scr);
    common_header(SCREEN_HEADER_FIELDS(ui, pip), scr, points);
    // The lower half of the 1920 x 1080 screen. Everything below is placed relative to this panel,
    // so y 352 here is 892 on the screen.
    lv_obj_t* p = panel(ui->pip_main_cont, scr, 0, 540, 1920, 540, LV_SCROLLBAR_MODE_OFF, false);
    back_btn(ui->pip_back_btn, ui->pip_back_btn_label, p, 23, 28);
    // The row helper returns the button, which lets the extra state style be added in the same
    // statement.
    disabled_look(row_btn(ui->pip_adjust_btn, ui->pip_adjust_btn_label, p, 42, 352, 872, 140,
                          0x232323, "  Adjust"));
    row_btn(ui->pip_enable_btn, ui->pip_enable_btn_label, p, 42, 175, 872, 140, 0x232323,
            "  Enable");
    switch_(ui->pip_enable_sw, p, 667, 206);
    label(ui->pip_layout_preset_label, p, 1224, 118, 421, 40, "Layout Preset", kWhite, &font_ui_40);
    title_label(ui->pip_title_label, p, 823, 40, 264, 90, "PIP");
    // A sibling of the Adjust row, created after it so as to lie on top.
    chevron(ui->pip_adjust_imgbtn, ui->pip_adjust_imgbtn_label, p, 804, 399);
    build_presets(ui, p);
    // LVGL normally works out positions and sizes later, before drawing. Forcing it here means
    // that coordinates read during or after binding are already valid.
    lv_obj_update_layout(scr);
    // Must stay last: binding relies on the widget fields that the calls above fill in.
    bind_events_pip(ui);
}
