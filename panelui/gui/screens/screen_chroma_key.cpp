// KEY (chroma key) screen: the picker and keying rows on the left of the panel, the colour range
// and edge sliders on the right, and a transparent touch area over the PREVIEW window that
// carries the picker marker. The edge slider is built with the range -280 .. 200; the page code
// narrows it to 0 .. 100 at the first load.
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"

using namespace screen_kit;

namespace {

// Builds the chroma key screen: a control panel across the lower half and a touch area over the
// upper left quarter, both directly on the screen object. Local helpers give the two sliders and
// their captions, values and step buttons a common look, so the colour range and edge blocks
// differ in y, texts and limits. The value labels get fixed text and are not linked to the sliders
// here. Events are bound after all objects exist and the layout has been calculated.
constexpr uint32_t kRowDark = 0x232323;

// Paints one part of a slider in one state. A part keeps its look in another state only if that
// state's selector is painted too, or if nothing else styles it, which is why the indicator is
// done for default and focused.
void slider_part(lv_obj_t* s, lv_style_selector_t sel, uint32_t color) {
    lv_obj_set_style_bg_opa(s, 255, sel);
    lv_obj_set_style_bg_color(s, lv_color_hex(color), sel);
    lv_obj_set_style_bg_grad_dir(s, LV_GRAD_DIR_NONE, sel);
    lv_obj_set_style_radius(s, 50, sel);
}

// A 600 x 120 slider: dark track, white indicator, invisible knob.
void slider(lv_obj_t*& field, lv_obj_t* p, lv_coord_t y, int32_t min, int32_t max) {
    lv_obj_t* s = lv_slider_create(p);
    field = s;
    lv_slider_set_range(s, min, max);
    lv_slider_set_mode(s, LV_BAR_MODE_NORMAL);
    // The value must follow the range, since LVGL limits it to the limits in force. The same 50
    // looks different on the two sliders: half full for 0 to 100, but (50 + 280) / 480, about 69
    // %, for -280 to 200.
    lv_slider_set_value(s, 50, LV_ANIM_OFF);
    lv_obj_set_pos(s, 1144, y);
    lv_obj_set_size(s, 600, 120);
    slider_part(s, LV_PART_MAIN | LV_STATE_DEFAULT, 0x292929);
    lv_obj_set_style_outline_width(s, 0, LV_PART_MAIN | LV_STATE_DEFAULT);
    lv_obj_set_style_shadow_width(s, 0, LV_PART_MAIN | LV_STATE_DEFAULT);
    lv_obj_set_style_shadow_width(s, 0, LV_PART_MAIN | LV_STATE_FOCUSED);
    lv_obj_set_style_shadow_width(s, 0, LV_PART_MAIN | LV_STATE_DISABLED);
    slider_part(s, LV_PART_INDICATOR | LV_STATE_DEFAULT, kWhite);
    slider_part(s, LV_PART_INDICATOR | LV_STATE_FOCUSED, kWhite);
    // With the knob transparent in both states, the end of the white indicator shows the value.
    // Leaving out the focused state could let a theme's knob appear after a touch.
    for (lv_style_selector_t knob :
         {LV_PART_KNOB | LV_STATE_DEFAULT, LV_PART_KNOB | LV_STATE_FOCUSED}) {
        lv_obj_set_style_bg_opa(s, 0, knob);
        lv_obj_set_style_radius(s, 50, knob);
    }
}

// Slider caption (aligned left, letter space 2) and value (centred).
void slider_caption(lv_obj_t*& field, lv_obj_t* p, lv_coord_t x, lv_coord_t y, const char* text) {
    lv_obj_t* l = label(field, p, x, y, 640, 38, text, kWhite, &font_ui_40);
    letter_space(l, 2);
    text_align(l, LV_TEXT_ALIGN_LEFT);
}

void value_label(lv_obj_t*& field, lv_obj_t* p, lv_coord_t y) {
    label(field, p, 1263, y, 328, 39, "50", kWhite, &font_ui_40);
}

void hint(lv_obj_t*& field, lv_obj_t* p, lv_coord_t y, const char* text, uint32_t color) {
    letter_space(label(field, p, 156, y, 640, 38, text, color, &font_ui_32), 2);
}

// The buttons are as tall as the slider and take its y. At x = 984 and 1783 they leave 40 and 39
// px beside the track, which runs from 1144 to 1744. There is one picture for all states.
void chroma_step_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* p, lv_coord_t x,
                     lv_coord_t y, const lv_img_dsc_t* image) {
    img_bg_btn(field, label_field, p, x, y, 120, 120, 5, image, &font_ui_16);
}

// The transparent area over the PREVIEW window and the white frame that marks the picked point.
void build_picker_area(ScreenSet* ui, lv_obj_t* scr) {
    lv_obj_t* area =
        panel(ui->chroma_key_picker_area_cont, scr, 0, 0, 960, 540, LV_SCROLLBAR_MODE_OFF, false);
    // A border's width would shift the marker inwards in LVGL, so it is removed to keep marker
    // positions in step with the preview's pixels.
    lv_obj_set_style_border_width(area, 0, LV_PART_MAIN);
    lv_obj_set_style_bg_opa(area, 0, LV_PART_MAIN);
    // The position is the frame's corner, not its middle: at (480, 270) the 40 px frame is centred
    // on (500, 290). The 8 px border leaves a clear 24 px opening.
    lv_obj_t* marker =
        panel(ui->chroma_key_picker_cont, area, 480, 270, 40, 40, LV_SCROLLBAR_MODE_OFF, false);
    lv_obj_set_style_border_width(marker, 8, LV_PART_MAIN);
    lv_obj_set_style_border_color(marker, lv_color_hex(kWhite), LV_PART_MAIN);
    lv_obj_set_style_radius(marker, 10, LV_PART_MAIN);
    lv_obj_set_style_bg_opa(marker, 0, LV_PART_MAIN);
}

}  // namespace

void setup_screen_chroma_key(ScreenSet* ui) {
    static HeaderPoints points;
    // Must be static: lv_line_set_points stores the pointer and does not copy the points, so a
    // local array would be read after this function has returned.
    static lv_point_t divider[2] = {{0, 0}, {0, 540}};
    lv_obj_t* scr = screen(ui->chroma_key_scr);
    common_header(SCREEN_HEADER_FIELDS(ui, chroma_key), scr, points);
    lv_obj_t* p =
        panel(ui->chroma_key_main_cont, scr, 0, 540, 1920, 540, LV_SCROLLBAR_MODE_OFF, false);
    back_btn(ui->chroma_key_back_btn, ui->chroma_key_back_btn_label, p, 24, 29);
    title_label(ui->chroma_key_title_label, p, 386, 22, 177, 48, "KEY");
    row_btn(ui->chroma_key_enable_btn, ui->chroma_key_enable_btn_label, p, 26, 371, 872, 140,
            kRowDark, "  Enable");
    switch_(ui->chroma_key_enable_sw, p, 654, 400);
    hint(ui->chroma_key_rocker_hint_label, p, 146, "Rocker fine-tuning", 0x2FDA64);
    hint(ui->chroma_key_click_hint_label, p, 86, "Click PREVIEW area to move picker", kWhite);
    row_btn(ui->chroma_key_picker_btn, ui->chroma_key_picker_btn_label, p, 25, 201, 872, 140,
            kRowDark, "  Enable");
    switch_(ui->chroma_key_picker_sw, p, 653, 232);
    // Lies over the picker row, so it has to be created after it. It starts as pure green until
    // another colour is set.
    lv_obj_t* swatch = panel(ui->chroma_key_color_cont, p, 383, 214, 168, 112,
                             LV_SCROLLBAR_MODE_OFF, false, 0x00FF00);
    lv_obj_set_style_border_width(swatch, 0, LV_PART_MAIN);
    lv_obj_set_style_radius(swatch, 20, LV_PART_MAIN);
    slider(ui->chroma_key_range_slider, p, 125, 0, 100);
    slider(ui->chroma_key_edge_slider, p, 384, -280, 200);
    lv_obj_t* line = lv_line_create(p);
    ui->chroma_key_divider_line = line;
    lv_line_set_points(line, divider, 2);
    lv_obj_set_pos(line, 958, 18);
    lv_obj_set_size(line, 20, 500);
    base_style_line(line, 0x2F2F2F);
    lv_obj_set_style_line_rounded(line, true, LV_PART_MAIN);
    slider_caption(ui->chroma_key_range_label, p, 1020, 57, "Color range");
    slider_caption(ui->chroma_key_edge_label, p, 1018, 307, "Edge");
    value_label(ui->chroma_key_range_value_label, p, 57);
    chroma_step_btn(ui->chroma_key_range_plus_btn, ui->chroma_key_range_plus_btn_label, p, 1783,
                    125, &img_plus_green_120);
    chroma_step_btn(ui->chroma_key_range_minus_btn, ui->chroma_key_range_minus_btn_label, p, 984,
                    125, &img_minus_grey_120);
    value_label(ui->chroma_key_edge_value_label, p, 307);
    chroma_step_btn(ui->chroma_key_edge_plus_btn, ui->chroma_key_edge_plus_btn_label, p, 1783, 384,
                    &img_plus_green_120);
    chroma_step_btn(ui->chroma_key_edge_minus_btn, ui->chroma_key_edge_minus_btn_label, p, 984, 384,
                    &img_minus_grey_120);
    // Given the screen and not the panel as parent, because the preview lies above the panel,
    // which begins at y = 540.
    build_picker_area(ui, scr);
    lv_obj_update_layout(scr);
    bind_events_chroma_key(ui);
}
