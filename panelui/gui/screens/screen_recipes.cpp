/*
 * Creates LVGL widgets with local styles, leaving positions, texts and colours to the screen
 * builder. A widget helper stores the new object through its field reference, adds an inner label
 * if it has one, sets position and size and then applies a base recipe. Adjustments have to follow
 * the recipe, because a later value for the same property and selector replaces the earlier one.
 * Narrow helpers are wider ones with fixed arguments: back_btn runs through img_bg_btn and
 * transparent_btn. Nothing changes here between calls; the header's line points live in an array
 * the caller passes in.
 */
#include "panelui/gui/screens/screen_recipes.h"

#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"

namespace screen_kit {

namespace {

constexpr lv_style_selector_t kMain = LV_PART_MAIN | LV_STATE_DEFAULT;

lv_color_t hex(uint32_t c) {
    return lv_color_hex(c);
}

// Children are positioned from the parent's content area, which begins after the padding. With
// padding from the theme left in, child coordinates would land further right and down than given.
void pads_zero(lv_obj_t* obj, lv_style_selector_t sel) {
    lv_obj_set_style_pad_top(obj, 0, sel);
    lv_obj_set_style_pad_right(obj, 0, sel);
    lv_obj_set_style_pad_bottom(obj, 0, sel);
    lv_obj_set_style_pad_left(obj, 0, sel);
}

void place(lv_obj_t* obj, lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h) {
    lv_obj_set_pos(obj, x, y);
    lv_obj_set_size(obj, w, h);
}

// A child label of a button: text, wrapping, alignment; no style of its own.
lv_obj_t* inner_label(lv_obj_t*& field, lv_obj_t* parent, const char* text, lv_align_t align) {
    lv_obj_t* l = lv_label_create(parent);
    field = l;
    lv_label_set_text(l, text);
    lv_label_set_long_mode(l, LV_LABEL_LONG_WRAP);
    // The alignment is stored, not applied just once: the buttons get their size after this call,
    // and LVGL then places the label again to suit it.
    lv_obj_align(l, align, 0, 0);
    return l;
}

void imgbtn_state_style(lv_obj_t* obj, lv_style_selector_t sel, uint32_t text_color,
                        const lv_font_t* font) {
    lv_obj_set_style_text_color(obj, hex(text_color), sel);
    lv_obj_set_style_text_font(obj, font, sel);
    lv_obj_set_style_img_opa(obj, 255, sel);
    lv_obj_set_style_text_opa(obj, 255, sel);
    lv_obj_set_style_shadow_width(obj, 0, sel);
}

void knob_style(lv_obj_t* obj, lv_style_selector_t sel) {
    lv_obj_set_style_bg_opa(obj, 255, sel);
    lv_obj_set_style_bg_color(obj, hex(kWhite), sel);
    lv_obj_set_style_bg_grad_dir(obj, LV_GRAD_DIR_NONE, sel);
    lv_obj_set_style_border_width(obj, 0, sel);
    lv_obj_set_style_radius(obj, 100, sel);
}

}  // namespace

// Resets letter space to 0, alignment to centre and the background to transparent. letter_space,
// text_align and label_plate therefore have to be called after it, or their values are
// overwritten.
void base_style_label(lv_obj_t* obj, uint32_t text_color, const lv_font_t* font) {
    lv_obj_set_style_border_width(obj, 0, kMain);
    lv_obj_set_style_radius(obj, 0, kMain);
    lv_obj_set_style_text_color(obj, hex(text_color), kMain);
    lv_obj_set_style_text_font(obj, font, kMain);
    lv_obj_set_style_text_opa(obj, 255, kMain);
    lv_obj_set_style_text_letter_space(obj, 0, kMain);
    lv_obj_set_style_text_line_space(obj, 0, kMain);
    lv_obj_set_style_text_align(obj, LV_TEXT_ALIGN_CENTER, kMain);
    lv_obj_set_style_bg_opa(obj, 0, kMain);
    pads_zero(obj, kMain);
    lv_obj_set_style_shadow_width(obj, 0, kMain);
}

// The text properties are set on the button although it draws no text itself: LVGL passes them
// down to child labels, and inner_label sets none that would override them.
void base_style_btn(lv_obj_t* obj, lv_coord_t radius, uint32_t text_color, const lv_font_t* font) {
    pads_zero(obj, kMain);
    // Opaque from here on, in the theme's colour until btn_bg sets one; transparent_btn has to put
    // this back to 0 afterwards.
    lv_obj_set_style_bg_opa(obj, 255, kMain);
    lv_obj_set_style_border_width(obj, 0, kMain);
    lv_obj_set_style_shadow_width(obj, 0, kMain);
    lv_obj_set_style_radius(obj, radius, kMain);
    lv_obj_set_style_text_color(obj, hex(text_color), kMain);
    lv_obj_set_style_text_font(obj, font, kMain);
    lv_obj_set_style_text_opa(obj, 255, kMain);
    lv_obj_set_style_text_align(obj, LV_TEXT_ALIGN_CENTER, kMain);
}

void btn_bg(lv_obj_t* obj, uint32_t color) {
    lv_obj_set_style_bg_color(obj, hex(color), kMain);
    lv_obj_set_style_bg_grad_dir(obj, LV_GRAD_DIR_NONE, kMain);
}

void base_style_panel(lv_obj_t* obj, uint32_t border_color, uint32_t bg_color) {
    lv_obj_set_style_border_width(obj, 2, kMain);
    lv_obj_set_style_border_opa(obj, 255, kMain);
    lv_obj_set_style_border_color(obj, hex(border_color), kMain);
    lv_obj_set_style_border_side(obj, LV_BORDER_SIDE_FULL, kMain);
    lv_obj_set_style_radius(obj, 0, kMain);
    lv_obj_set_style_bg_opa(obj, 255, kMain);
    lv_obj_set_style_bg_color(obj, hex(bg_color), kMain);
    lv_obj_set_style_bg_grad_dir(obj, LV_GRAD_DIR_NONE, kMain);
    pads_zero(obj, kMain);
    lv_obj_set_style_shadow_width(obj, 0, kMain);
}

// The look is repeated per state, since a value the theme holds for pressed or checked would
// otherwise win over the default-state one.
void base_style_imgbtn(lv_obj_t* obj, const lv_font_t* font) {
    pads_zero(obj, kMain);
    lv_obj_set_style_text_align(obj, LV_TEXT_ALIGN_CENTER, kMain);
    imgbtn_state_style(obj, kMain, kBlack, font);
    imgbtn_state_style(obj, LV_PART_MAIN | LV_STATE_PRESSED, 0xFF33FF, font);
    imgbtn_state_style(obj, LV_PART_MAIN | LV_STATE_CHECKED, 0xFF33FF, font);
}

void base_style_line(lv_obj_t* obj, uint32_t color) {
    lv_obj_set_style_line_width(obj, 8, kMain);
    lv_obj_set_style_line_color(obj, hex(color), kMain);
    lv_obj_set_style_line_opa(obj, 255, kMain);
}

void base_style_img(lv_obj_t* obj) {
    lv_obj_set_style_img_opa(obj, 255, kMain);
}

// The main part is the track; the indicator lies over it and gets its green in the checked state.
// LVGL limits a radius to half the shorter side, so 90 becomes 40 on the 80-pixel-high switch and
// gives round ends.
void base_style_switch(lv_obj_t* obj) {
    lv_obj_set_style_bg_opa(obj, 255, kMain);
    lv_obj_set_style_bg_color(obj, hex(0x6A6A6A), kMain);
    lv_obj_set_style_bg_grad_dir(obj, LV_GRAD_DIR_NONE, kMain);
    lv_obj_set_style_border_width(obj, 0, kMain);
    lv_obj_set_style_radius(obj, 90, kMain);
    lv_obj_set_style_shadow_width(obj, 0, kMain);

    const lv_style_selector_t indicator = LV_PART_INDICATOR | LV_STATE_CHECKED;
    // 223 of 255 is about 87 %, so roughly an eighth of the grey track shows through the green.
    lv_obj_set_style_bg_opa(obj, 223, indicator);
    lv_obj_set_style_bg_color(obj, hex(0x2FDA64), indicator);
    lv_obj_set_style_bg_grad_dir(obj, LV_GRAD_DIR_NONE, indicator);
    lv_obj_set_style_border_width(obj, 0, indicator);

    knob_style(obj, LV_PART_KNOB | LV_STATE_DEFAULT);
    knob_style(obj, LV_PART_KNOB | LV_STATE_FOCUSED);
}

// Must follow base_style_label, which sets the background opacity to 0. 160 of 255 leaves the
// plate about 63 % opaque.
void label_plate(lv_obj_t* label) {
    lv_obj_set_style_bg_color(label, hex(kBlack), kMain);
    lv_obj_set_style_bg_opa(label, kPlateOpa, kMain);
}

void letter_space(lv_obj_t* obj, lv_coord_t space) {
    lv_obj_set_style_text_letter_space(obj, space, kMain);
}

void text_align(lv_obj_t* obj, lv_text_align_t align) {
    lv_obj_set_style_text_align(obj, align, kMain);
}

lv_obj_t* screen(lv_obj_t*& field) {
    lv_obj_t* scr = lv_obj_create(nullptr);
    field = scr;
    lv_obj_set_size(scr, 1920, 1080);
    lv_obj_set_scrollbar_mode(scr, LV_SCROLLBAR_MODE_OFF);
    lv_obj_set_style_bg_opa(scr, 0, kMain);
    return scr;
}

namespace {

struct HeaderLine {
    lv_coord_t x, y, w, h;
    lv_point_t end;  // the line runs from (0, 0) to here
};

// The third entry starts at (1432, 535) on the frame, and its end is counted from there, so it
// runs down to y = 535 + 530 = 1065. A sixth entry would also need changes to the loop in
// common_header, HeaderFields::lines and HeaderPoints, which are fixed at five.
const HeaderLine kHeaderLines[5] = {
    {952, 0, 8, 1060, {0, 1080}},   // divider between preview and programme, full height
    {0, 532, 1900, 8, {1920, 0}},   // upper and lower half
    {1432, 535, 8, 530, {0, 530}},  // lower half, right of cell 3
    {472, 535, 8, 530, {0, 530}},   // lower half, right of cell 1
    {0, 802, 1900, 8, {1920, 0}},   // between the two rows of input cells
};

struct HeaderLabel {
    lv_coord_t x, y;
    const char* text;
    uint32_t color;
};

// Text is centred in a box 186 wide, so PREVIEW sits around x = 378 + 93 = 471, close to the
// middle of the area left of the divider at 952. The box ends at y = 490 + 32 = 522, above the
// horizontal line at 532.
const HeaderLabel kPreview = {378, 490, "PREVIEW", 0x00FF00};
const HeaderLabel kProgram = {1338, 490, "PROGRAM", 0xFF0000};
const HeaderLabel kIn5 = {150, 1026, "IN 5", kVideoText};
const HeaderLabel kIn6 = {637, 1026, "IN 6", kVideoText};

// field must not be null, as it is dereferenced at once; common_header tests the two optional ones
// first. The plate comes after label(), whose recipe would clear it.
void header_label(lv_obj_t** field, lv_obj_t* frame, const HeaderLabel& l) {
    lv_obj_t* obj = label(*field, frame, l.x, l.y, 186, 32, l.text, l.color, &font_ui_32);
    label_plate(obj);
}

}  // namespace

// Lines and labels are children of the frame, so one object carries the whole header. Of the field
// pointers, only in5 and in6 may be null. points must live as long as the lines do, since LVGL
// reads it again when it redraws them.
void common_header(const HeaderFields& f, lv_obj_t* scr, HeaderPoints& points) {
    lv_obj_t* fr = lv_obj_create(scr);
    *f.frame = fr;
    place(fr, 0, 0, 1920, 1080);
    lv_obj_set_scrollbar_mode(fr, LV_SCROLLBAR_MODE_OFF);
    lv_obj_set_style_border_width(fr, 8, kMain);
    lv_obj_set_style_border_opa(fr, 255, kMain);
    lv_obj_set_style_border_color(fr, hex(kFrameGrey), kMain);
    lv_obj_set_style_border_side(fr, LV_BORDER_SIDE_FULL, kMain);
    lv_obj_set_style_radius(fr, 0, kMain);
    lv_obj_set_style_bg_opa(fr, 0, kMain);
    pads_zero(fr, kMain);
    lv_obj_set_style_shadow_width(fr, 0, kMain);

    for (int i = 0; i < 5; ++i) {
        const HeaderLine& l = kHeaderLines[i];
        points[i][0] = {0, 0};
        points[i][1] = l.end;
        lv_obj_t* line = lv_line_create(fr);
        *f.lines[i] = line;
        lv_line_set_points(line, points[i], 2);
        place(line, l.x, l.y, l.w, l.h);
        base_style_line(line, kFrameGrey);
    }
    header_label(f.preview, fr, kPreview);
    header_label(f.program, fr, kProgram);
    if (f.in5) header_label(f.in5, fr, kIn5);
    if (f.in6) header_label(f.in6, fr, kIn6);
}

lv_obj_t* label(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                lv_coord_t h, const char* text, uint32_t color, const lv_font_t* font) {
    lv_obj_t* l = lv_label_create(parent);
    field = l;
    lv_label_set_text(l, text);
    lv_label_set_long_mode(l, LV_LABEL_LONG_WRAP);
    // The fixed width is where long text wraps and what centred text is centred in; a label would
    // otherwise shrink to its text.
    place(l, x, y, w, h);
    base_style_label(l, color, font);
    return l;
}

lv_obj_t* btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
              lv_coord_t y, lv_coord_t w, lv_coord_t h, uint32_t bg, lv_coord_t radius,
              uint32_t text_color, const lv_font_t* font, const char* text) {
    lv_obj_t* b = lv_btn_create(parent);
    field = b;
    inner_label(label_field, b, text, LV_ALIGN_CENTER);
    place(b, x, y, w, h);
    base_style_btn(b, radius, text_color, font);
    btn_bg(b, bg);
    return b;
}

lv_obj_t* row_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                  lv_coord_t y, lv_coord_t w, lv_coord_t h, uint32_t bg, const char* text) {
    lv_obj_t* b = lv_btn_create(parent);
    field = b;
    inner_label(label_field, b, text, LV_ALIGN_LEFT_MID);
    place(b, x, y, w, h);
    base_style_btn(b, 90, kWhite, &font_ui_40);
    btn_bg(b, bg);
    // base_style_btn has just set centred text, so this has to follow it. With zero padding the
    // label starts right at the button's edge; leading spaces in the text can serve as an indent.
    text_align(b, LV_TEXT_ALIGN_LEFT);
    return b;
}

lv_obj_t* transparent_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                          lv_coord_t y, lv_coord_t w, lv_coord_t h, lv_coord_t radius,
                          const lv_font_t* font) {
    lv_obj_t* b = lv_btn_create(parent);
    field = b;
    inner_label(label_field, b, "", LV_ALIGN_CENTER);
    place(b, x, y, w, h);
    base_style_btn(b, radius, kWhite, font);
    // Undoes the 255 from base_style_btn. Opacity 0 only stops the fill from being drawn; the
    // button still takes clicks.
    lv_obj_set_style_bg_opa(b, 0, kMain);
    return b;
}

lv_obj_t* img_bg_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                     lv_coord_t y, lv_coord_t w, lv_coord_t h, lv_coord_t radius,
                     const lv_img_dsc_t* image, const lv_font_t* font) {
    lv_obj_t* b = transparent_btn(field, label_field, parent, x, y, w, h, radius, font);
    // The background image has its own opacity and shows although the fill is at 0. The style
    // stores the pointer, so the descriptor must outlive the button.
    lv_obj_set_style_bg_img_src(b, image, kMain);
    lv_obj_set_style_bg_img_opa(b, 255, kMain);
    return b;
}

lv_obj_t* back_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                   lv_coord_t y) {
    return img_bg_btn(field, label_field, parent, x, y, 95, 95, 5, &img_back, &font_ui_16);
}

lv_obj_t* menu_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                   lv_coord_t y, const lv_font_t* font, const char* text) {
    return btn(field, label_field, parent, x, y, 140, 140, 0x292929, 48, kWhite, font, text);
}

lv_obj_t* title_label(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                      lv_coord_t h, const char* text) {
    return label(field, parent, x, y, w, h, text, kWhite, &font_ui_48);
}

lv_obj_t* panel(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                lv_coord_t h, lv_scrollbar_mode_t scrollbar, bool hidden, uint32_t bg) {
    lv_obj_t* p = lv_obj_create(parent);
    field = p;
    place(p, x, y, w, h);
    lv_obj_set_scrollbar_mode(p, scrollbar);
    if (hidden) lv_obj_add_flag(p, LV_OBJ_FLAG_HIDDEN);
    base_style_panel(p, kPanelBorder, bg);
    return p;
}

lv_obj_t* img(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
              lv_coord_t h, const lv_img_dsc_t* src, bool clickable) {
    lv_obj_t* i = lv_img_create(parent);
    field = i;
    if (clickable) lv_obj_add_flag(i, LV_OBJ_FLAG_CLICKABLE);
    lv_img_set_src(i, src);
    // Setting the source resets the pivot to the image's centre, so this comes after it. At angle
    // 0 the pivot has no visible effect; it matters once the image is turned.
    lv_img_set_pivot(i, 50, 50);
    lv_img_set_angle(i, 0);
    place(i, x, y, w, h);
    base_style_img(i);
    return i;
}

lv_obj_t* radio_img(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y,
                    const lv_img_dsc_t* src) {
    return img(field, parent, x, y, 80, 80, src, true);
}

lv_obj_t* imgbtn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                 lv_coord_t y, lv_coord_t w, lv_coord_t h, const lv_img_dsc_t* released,
                 const lv_img_dsc_t* pressed, const lv_font_t* font, bool checkable) {
    lv_obj_t* b = lv_imgbtn_create(parent);
    field = b;
    // Of the left, middle and right slots just the middle one is used, and LVGL repeats it if the
    // button is wider than the image. No checked images are set; LVGL falls back to the picture of
    // another state for those.
    if (released) lv_imgbtn_set_src(b, LV_IMGBTN_STATE_RELEASED, nullptr, released, nullptr);
    if (pressed) lv_imgbtn_set_src(b, LV_IMGBTN_STATE_PRESSED, nullptr, pressed, nullptr);
    if (checkable) lv_obj_add_flag(b, LV_OBJ_FLAG_CHECKABLE);
    inner_label(label_field, b, "", LV_ALIGN_CENTER);
    place(b, x, y, w, h);
    base_style_imgbtn(b, font);
    return b;
}

lv_obj_t* chevron(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                  lv_coord_t y) {
    return imgbtn(field, label_field, parent, x, y, 47, 47, &img_chevron_white, &img_chevron_green,
                  &font_ui_12, true);
}

lv_obj_t* switch_(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y) {
    lv_obj_t* s = lv_switch_create(parent);
    field = s;
    place(s, x, y, 193, 80);
    base_style_switch(s);
    return s;
}

}  // namespace screen_kit
