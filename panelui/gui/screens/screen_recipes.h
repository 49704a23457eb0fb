// The screens' look in one place: the base style recipes every builder starts from, the common
// header, and one small helper per recurring widget so that a builder reads as its layout table,
// one call per row in creation order.
//
// A recipe sets exactly the properties it names, as local styles of the main part and default
// state unless a selector is named; what neither a recipe nor a row names stays unset and the
// toolkit's theme applies. Each helper stores the widget (and a button's label) into the
// ScreenSet field it is given before anything else is created. GUI thread only.
#pragma once

#include <cstdint>

#include "lvgl.h"

namespace screen_kit {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kFrameGrey = 0x808080;
constexpr uint32_t kPanelBorder = 0x2195F6;
constexpr uint32_t kPanelBg = 0x3F3F3F;
constexpr uint32_t kVideoText = 0xBEAF14;
constexpr lv_opa_t kPlateOpa = 160;  // translucent black plates behind video labels

// Base recipes.
void base_style_label(lv_obj_t* obj, uint32_t text_color, const lv_font_t* font);
// Button without a background colour of its own (a set colour comes with no gradient: btn_bg).
void base_style_btn(lv_obj_t* obj, lv_coord_t radius, uint32_t text_color, const lv_font_t* font);
void btn_bg(lv_obj_t* obj, uint32_t color);
void base_style_panel(lv_obj_t* obj, uint32_t border_color, uint32_t bg_color);
// Image buttons: text 0x000000, 0xFF33FF pressed and checked, `font` in all three.
void base_style_imgbtn(lv_obj_t* obj, const lv_font_t* font);
void base_style_line(lv_obj_t* obj, uint32_t color);
void base_style_img(lv_obj_t* obj);
// Switch: the recipe with the screens' common track, indicator and knob values.
void base_style_switch(lv_obj_t* obj);

// The translucent black plate behind a label.
void label_plate(lv_obj_t* label);
void letter_space(lv_obj_t* obj, lv_coord_t space);
void text_align(lv_obj_t* obj, lv_text_align_t align);

// A screen object: no parent, 1920 x 1080, scrollbar off, background opacity 0.
lv_obj_t* screen(lv_obj_t*& field);

// Fields of the common header, in creation order; the home screen's frame has no IN 5 and IN 6
// labels (in5 and in6 null).
struct HeaderFields {
    lv_obj_t** frame;
    lv_obj_t** lines[5];
    lv_obj_t** preview;
    lv_obj_t** program;
    lv_obj_t** in5;
    lv_obj_t** in6;
};
#define SCREEN_HEADER_FIELDS(ui, p)                                                     \
    screen_kit::HeaderFields {                                                          \
        &(ui)->p##_frame_cont,                                                          \
            {&(ui)->p##_frame_line_1, &(ui)->p##_frame_line_2, &(ui)->p##_frame_line_3, \
             &(ui)->p##_frame_line_4, &(ui)->p##_frame_line_5},                         \
            &(ui)->p##_preview_label, &(ui)->p##_program_label, &(ui)->p##_in5_label,   \
            &(ui)->p##_in6_label                                                        \
    }
// Each header line keeps its own two-point array, owned by the screen's builder (toolkit lines
// keep the pointer).
using HeaderPoints = lv_point_t[5][2];
// The common header on `scr`: frame, five lines, PREVIEW, PROGRAM, then IN 5 and IN 6 if wanted.
void common_header(const HeaderFields& f, lv_obj_t* scr, HeaderPoints& points);

// Widgets. Positions are relative to the parent, as the layout tables give them.
lv_obj_t* label(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                lv_coord_t h, const char* text, uint32_t color, const lv_font_t* font);
// A button with one centred child label that takes the button's text style.
lv_obj_t* btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
              lv_coord_t y, lv_coord_t w, lv_coord_t h, uint32_t bg, lv_coord_t radius,
              uint32_t text_color, const lv_font_t* font, const char* text);
// A list row: radius 90, white `font_ui_40` text aligned left, label at the left middle.
lv_obj_t* row_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                  lv_coord_t y, lv_coord_t w, lv_coord_t h, uint32_t bg, const char* text);
// A button with background opacity 0 and no colour, white text and an empty centred label.
lv_obj_t* transparent_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                          lv_coord_t y, lv_coord_t w, lv_coord_t h, lv_coord_t radius,
                          const lv_font_t* font);
// A transparent button drawing `img` as its background (back and gear buttons, tick boxes).
lv_obj_t* img_bg_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                     lv_coord_t y, lv_coord_t w, lv_coord_t h, lv_coord_t radius,
                     const lv_img_dsc_t* img, const lv_font_t* font);
// 95 x 95 back button with `img_back`.
lv_obj_t* back_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                   lv_coord_t y);
// 140 x 140 menu button, background 0x292929, radius 48.
lv_obj_t* menu_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                   lv_coord_t y, const lv_font_t* font, const char* text);
// Title: white `font_ui_48`.
lv_obj_t* title_label(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                      lv_coord_t h, const char* text);
// Panel: a plain object with the panel recipe (border 0x2195F6, background 0x3F3F3F unless
// given).
lv_obj_t* panel(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                lv_coord_t h, lv_scrollbar_mode_t scrollbar, bool hidden, uint32_t bg = kPanelBg);
// An image with pivot (50, 50) and angle 0; `clickable` adds LV_OBJ_FLAG_CLICKABLE.
lv_obj_t* img(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
              lv_coord_t h, const lv_img_dsc_t* src, bool clickable);
// 80 x 80 clickable radio mark.
lv_obj_t* radio_img(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y,
                    const lv_img_dsc_t* src);
// An image button with a released and a pressed centre image and an empty centred label; a null
// image is not set (a hit area has none, a badge no pressed one).
lv_obj_t* imgbtn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                 lv_coord_t y, lv_coord_t w, lv_coord_t h, const lv_img_dsc_t* released,
                 const lv_img_dsc_t* pressed, const lv_font_t* font, bool checkable);
// 47 x 47 checkable chevron (white released, green pressed).
lv_obj_t* chevron(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                  lv_coord_t y);
// 193 x 80 switch.
lv_obj_t* switch_(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y);

}  // namespace screen_kit
