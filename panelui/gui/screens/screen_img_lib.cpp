// Image library screen: two grid panels of ten picture frames at one place (foreground and
// background lists; the page shows one), ten transparent item buttons on the screen over the
// frames, the back button and title, the loading veil and, above everything, the frame numbers.
// Grid place of frame n (1 to 10): column (n - 1) mod 5, row (n - 1) div 5.
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"

using namespace screen_kit;

namespace {

// Selects the main part in its default state, so a value set with it serves all other states that
// have no value of their own.
constexpr lv_style_selector_t kImgLibMain = LV_PART_MAIN | LV_STATE_DEFAULT;

// Gives the x offset of picture n from the first column: 0 for n = 1, 376 for n = 7 and 1504 for n
// = 5 or 10. The step is a 320 px frame plus a 56 px gap. Numbers start at 1; n = 0 would give
// -376.
lv_coord_t column_x(int n) {
    return (lv_coord_t)(376 * ((n - 1) % 5));
}
// Integer division gives 0 for n = 1 to 5 and 200 for n = 6 to 10. The step is a 180 px frame plus
// a 20 px gap.
lv_coord_t row_y(int n) {
    return (lv_coord_t)(200 * ((n - 1) / 5));
}

// Used for the backdrop and for both grids, so all three cover the same area. Children count from
// y 540 of the screen.
lv_obj_t* lower_half(lv_obj_t*& field, lv_obj_t* scr) {
    return panel(field, scr, 0, 540, 1920, 540, LV_SCROLLBAR_MODE_OFF, false);
}

// Frame n of a grid panel: a grey 2 px border, transparent inside.
void frame(lv_obj_t*& field, lv_obj_t* grid, int n) {
    lv_obj_t* f = lv_obj_create(grid);
    field = f;
    // Positions are inside the grid panel: frame 7 is at x 48 + 376 = 424 and y 135 + 200 = 335.
    // The last column ends at 1872, 48 px from the right edge.
    lv_obj_set_pos(f, (lv_coord_t)(48 + column_x(n)), (lv_coord_t)(135 + row_y(n)));
    lv_obj_set_size(f, 320, 180);
    lv_obj_set_scrollbar_mode(f, LV_SCROLLBAR_MODE_OFF);
    base_style_panel(f, 0x626262, kPanelBg);
    // The radius and the zero background opacity come after the base style, so they have the last
    // word over it.
    lv_obj_set_style_radius(f, 10, kImgLibMain);
    lv_obj_set_style_bg_opa(f, 0, kImgLibMain);
}

// Item button n, on the screen exactly over frame n.
void item_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* scr, int n) {
    // The y base of 675 is the frame's 135 plus the panel's 540, because this button is a child of
    // the screen. Button 7 is at 424, 875. Change the two bases together or presses will miss the
    // frames.
    lv_obj_t* b = transparent_btn(field, label_field, scr, (lv_coord_t)(48 + column_x(n)),
                                  (lv_coord_t)(675 + row_y(n)), 320, 180, 15, &font_ui_32);
    lv_obj_set_style_text_color(b, lv_color_hex(kBlack), kImgLibMain);
}

// The number badge at the top left of frame n: `y` and `pad_top` where the grid rule has its
// exceptions (0: by the rule).
void badge(lv_obj_t*& field, lv_obj_t* scr, int n, const char* text, lv_coord_t y = 0,
           lv_coord_t pad_top = 5) {
    // By the rule a badge sits 2 px right of and 3 px below its frame's corner; badge 2 is at 426,
    // 678. Since 0 means "use the rule", y 0 itself cannot be asked for.
    lv_obj_t* l = label(field, scr, (lv_coord_t)(50 + column_x(n)),
                        y ? y : (lv_coord_t)(678 + row_y(n)), 60, 36, text, kWhite, &font_latin_24);
    lv_obj_set_style_border_width(l, 3, kImgLibMain);
    lv_obj_set_style_border_opa(l, 128, kImgLibMain);
    lv_obj_set_style_border_color(l, lv_color_hex(kWhite), kImgLibMain);
    lv_obj_set_style_border_side(l, LV_BORDER_SIDE_FULL, kImgLibMain);
    lv_obj_set_style_radius(l, 10, kImgLibMain);
    letter_space(l, 2);
    // An opacity of 180 out of 255 is about 71 percent, so the number stays readable over a
    // picture that still shows through.
    lv_obj_set_style_bg_opa(l, 180, kImgLibMain);
    lv_obj_set_style_bg_color(l, lv_color_hex(kBlack), kImgLibMain);
    lv_obj_set_style_bg_grad_dir(l, LV_GRAD_DIR_NONE, kImgLibMain);
    lv_obj_set_style_pad_top(l, pad_top, kImgLibMain);
}

void build_foreground(ScreenSet* ui, lv_obj_t* scr) {
    // All ten frames are children of this panel, so hiding or showing it switches the whole list
    // at once.
    lv_obj_t* g = lower_half(ui->img_lib_foreground_cont, scr);
    frame(ui->img_lib_foreground_1_cont, g, 1);
    frame(ui->img_lib_foreground_2_cont, g, 2);
    frame(ui->img_lib_foreground_3_cont, g, 3);
    frame(ui->img_lib_foreground_4_cont, g, 4);
    frame(ui->img_lib_foreground_5_cont, g, 5);
    frame(ui->img_lib_foreground_6_cont, g, 6);
    frame(ui->img_lib_foreground_7_cont, g, 7);
    frame(ui->img_lib_foreground_8_cont, g, 8);
    frame(ui->img_lib_foreground_9_cont, g, 9);
    frame(ui->img_lib_foreground_10_cont, g, 10);
}

void build_background(ScreenSet* ui, lv_obj_t* scr) {
    // Created after the foreground grid at the same place, so it lies above that grid while both
    // are visible.
    lv_obj_t* g = lower_half(ui->img_lib_background_cont, scr);
    frame(ui->img_lib_background_1_cont, g, 1);
    frame(ui->img_lib_background_2_cont, g, 2);
    frame(ui->img_lib_background_3_cont, g, 3);
    frame(ui->img_lib_background_4_cont, g, 4);
    frame(ui->img_lib_background_5_cont, g, 5);
    frame(ui->img_lib_background_6_cont, g, 6);
    frame(ui->img_lib_background_7_cont, g, 7);
    frame(ui->img_lib_background_8_cont, g, 8);
    frame(ui->img_lib_background_9_cont, g, 9);
    frame(ui->img_lib_background_10_cont, g, 10);
}

void build_items(ScreenSet* ui, lv_obj_t* scr) {
    // The buttons belong to the screen and not to a grid, so one set serves both lists and stays
    // active whichever grid is hidden.
    item_btn(ui->img_lib_item_1_btn, ui->img_lib_item_1_btn_label, scr, 1);
    item_btn(ui->img_lib_item_2_btn, ui->img_lib_item_2_btn_label, scr, 2);
    item_btn(ui->img_lib_item_3_btn, ui->img_lib_item_3_btn_label, scr, 3);
    item_btn(ui->img_lib_item_4_btn, ui->img_lib_item_4_btn_label, scr, 4);
    item_btn(ui->img_lib_item_5_btn, ui->img_lib_item_5_btn_label, scr, 5);
    item_btn(ui->img_lib_item_6_btn, ui->img_lib_item_6_btn_label, scr, 6);
    item_btn(ui->img_lib_item_7_btn, ui->img_lib_item_7_btn_label, scr, 7);
    item_btn(ui->img_lib_item_8_btn, ui->img_lib_item_8_btn_label, scr, 8);
    item_btn(ui->img_lib_item_9_btn, ui->img_lib_item_9_btn_label, scr, 9);
    item_btn(ui->img_lib_item_10_btn, ui->img_lib_item_10_btn_label, scr, 10);
}

// The veil over the grid while the pictures load (its border opacity and sides stay unset).
void build_loading(ScreenSet* ui, lv_obj_t* scr) {
    // The veil spans x 39 to 1889 and y 667 to 1067, a little more than the item buttons (48 to
    // 1872, 675 to 1055). The back button above it stays free.
    lv_obj_t* v = lv_obj_create(scr);
    ui->img_lib_loading_cont = v;
    lv_obj_set_pos(v, 39, 667);
    lv_obj_set_size(v, 1850, 400);
    lv_obj_set_scrollbar_mode(v, LV_SCROLLBAR_MODE_OFF);
    lv_obj_set_style_border_width(v, 0, kImgLibMain);
    lv_obj_set_style_radius(v, 20, kImgLibMain);
    // 156 out of 255 is about 61 percent, which dims the grid without hiding it.
    lv_obj_set_style_bg_opa(v, 156, kImgLibMain);
    lv_obj_set_style_bg_color(v, lv_color_hex(0x292929), kImgLibMain);
    lv_obj_set_style_bg_grad_dir(v, LV_GRAD_DIR_NONE, kImgLibMain);
    // Padding shifts where LVGL places children, so zero padding makes the label's 516 and 153
    // count from the veil's own corner.
    lv_obj_set_style_pad_top(v, 0, kImgLibMain);
    lv_obj_set_style_pad_right(v, 0, kImgLibMain);
    lv_obj_set_style_pad_bottom(v, 0, kImgLibMain);
    lv_obj_set_style_pad_left(v, 0, kImgLibMain);
    lv_obj_set_style_shadow_width(v, 0, kImgLibMain);
    letter_space(label(ui->img_lib_loading_label, v, 516, 153, 800, 48, "Pictures is loading...",
                       0x21CB7F, &font_ui_48),
                 2);
}

void build_badges(ScreenSet* ui, lv_obj_t* scr) {
    badge(ui->img_lib_num_1_label, scr, 1, "1");
    // The 0 keeps the grid's y, and the padding of 4 instead of 5 raises the text by 1 px. Badge
    // 10 does the same.
    badge(ui->img_lib_num_2_label, scr, 2, "2", 0, 4);
    badge(ui->img_lib_num_3_label, scr, 3, "3");
    badge(ui->img_lib_num_4_label, scr, 4, "4");
    badge(ui->img_lib_num_5_label, scr, 5, "5");
    badge(ui->img_lib_num_6_label, scr, 6, "6");
    // An explicit y of 875 replaces the 878 that the rule would give, so this badge starts level
    // with its frame.
    badge(ui->img_lib_num_7_label, scr, 7, "7", 875);
    badge(ui->img_lib_num_8_label, scr, 8, "8");
    badge(ui->img_lib_num_9_label, scr, 9, "9");
    badge(ui->img_lib_num_10_label, scr, 10, "10", 0, 4);
}

}  // namespace

void setup_screen_img_lib(ScreenSet* ui) {
    // Must outlive the call, because LVGL lines hold a pointer to their points.
    static HeaderPoints points;
    lv_obj_t* scr = screen(ui->img_lib_scr);
    common_header(SCREEN_HEADER_FIELDS(ui, img_lib), scr, points);
    // Only a backdrop, so the returned panel is not needed. It comes before the grids because a
    // later sibling would cover them.
    lower_half(ui->img_lib_main_cont, scr);
    build_foreground(ui, scr);
    build_background(ui, scr);
    // The item buttons must follow both grids, or the panels would lie over them and take the
    // presses.
    build_items(ui, scr);
    back_btn(ui->img_lib_back_btn, ui->img_lib_back_btn_label, scr, 24, 564);
    title_label(ui->img_lib_title_label, scr, 731, 564, 460, 48, "Image library\n");
    // Created after the items so that it covers them while it is shown.
    build_loading(ui, scr);
    // The badges come last to stay above the veil. LVGL labels are not clickable by default, so a
    // press on a number goes through to what lies below.
    build_badges(ui, scr);
    lv_obj_update_layout(scr);
    // The binder needs the fields filled by all the steps above, so it stays at the end.
    bind_events_img_lib(ui);
}
