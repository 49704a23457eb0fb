// Software drawing into the display's draw buffer (32-bit ARGB, straight alpha).
#pragma once

#include "lv_font.h"
#include "lv_style.h"
#include "lv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Where the current pass draws: the buffer covers `buf_area` (stride = its width), and nothing
// outside `clip_area` may change.
typedef struct _lv_draw_ctx_t {
    void* buf;
    lv_area_t* buf_area;
    const lv_area_t* clip_area;
} lv_draw_ctx_t;

typedef struct {
    lv_coord_t radius;
    lv_opa_t bg_opa;
    lv_color_t bg_color;
    lv_color_t bg_grad_color;
    lv_grad_dir_t bg_grad_dir;
    const void* bg_img_src;
    lv_opa_t bg_img_opa;
    lv_color_t bg_img_recolor;
    lv_opa_t bg_img_recolor_opa;
    uint8_t bg_img_tiled;
    lv_color_t border_color;
    lv_coord_t border_width;
    lv_opa_t border_opa;
    uint8_t border_post : 1;
    lv_border_side_t border_side : 5;
    lv_color_t outline_color;
    lv_coord_t outline_width;
    lv_coord_t outline_pad;
    lv_opa_t outline_opa;
    lv_color_t shadow_color;
    lv_coord_t shadow_width;
    lv_coord_t shadow_ofs_x;
    lv_coord_t shadow_ofs_y;
    lv_coord_t shadow_spread;
    lv_opa_t shadow_opa;
} lv_draw_rect_dsc_t;

void lv_draw_rect_dsc_init(lv_draw_rect_dsc_t* dsc);
void lv_draw_rect(lv_draw_ctx_t* draw_ctx, const lv_draw_rect_dsc_t* dsc, const lv_area_t* coords);

typedef struct {
    const lv_font_t* font;
    lv_color_t color;
    lv_coord_t line_space;
    lv_coord_t letter_space;
    lv_coord_t ofs_x;
    lv_coord_t ofs_y;
    lv_opa_t opa;
    lv_text_align_t align;
    lv_text_decor_t decor;
    uint8_t flag;  // LV_TEXT_FLAG_*
} lv_draw_label_dsc_t;

enum {
    LV_TEXT_FLAG_NONE = 0x00,
    LV_TEXT_FLAG_EXPAND = 0x02,  // no wrapping: lines break only at "\n"
};

typedef struct {
    int32_t line_start;
    int32_t y;
    int32_t coord_y;
} lv_draw_label_hint_t;

void lv_draw_label_dsc_init(lv_draw_label_dsc_t* dsc);
// Draws UTF-8 text inside `coords` (wrapped to its width unless EXPAND), clipped to the
// context's clip area. Glyphs the font lacks are skipped.
void lv_draw_label(lv_draw_ctx_t* draw_ctx, const lv_draw_label_dsc_t* dsc, const lv_area_t* coords,
                   const char* txt, lv_draw_label_hint_t* hint);
// Draws one glyph with its box's top-left corner at `pos`.
void lv_draw_letter(lv_draw_ctx_t* draw_ctx, const lv_draw_label_dsc_t* dsc, const lv_point_t* pos,
                    uint32_t letter);

typedef struct {
    lv_color_t color;
    lv_coord_t width;
    lv_coord_t dash_width;
    lv_coord_t dash_gap;
    lv_opa_t opa;
    uint8_t round_start : 1;
    uint8_t round_end : 1;
    uint8_t raw_end : 1;
} lv_draw_line_dsc_t;

void lv_draw_line_dsc_init(lv_draw_line_dsc_t* dsc);
// A straight line of `width` centred on the segment between the two points (pixel corners).
void lv_draw_line(lv_draw_ctx_t* draw_ctx, const lv_draw_line_dsc_t* dsc, const lv_point_t* point1,
                  const lv_point_t* point2);

typedef struct {
    lv_color_t color;
    lv_coord_t width;
    uint16_t start_angle;
    uint16_t end_angle;
    const void* img_src;
    lv_opa_t opa;
    uint8_t rounded : 1;
} lv_draw_arc_dsc_t;

void lv_draw_arc_dsc_init(lv_draw_arc_dsc_t* dsc);
// A ring segment of `radius` (outer edge) and the descriptor's width, clockwise from
// start_angle to end_angle in degrees (0 = to the right).
void lv_draw_arc(lv_draw_ctx_t* draw_ctx, const lv_draw_arc_dsc_t* dsc, const lv_point_t* center,
                 uint16_t radius, uint16_t start_angle, uint16_t end_angle);

// Fills `area` (clipped) with a colour, optionally through an 8-bit coverage mask of the area's
// size, compositing "over" what the buffer holds.
void lv_draw_fill(lv_draw_ctx_t* draw_ctx, const lv_area_t* area, lv_color_t color, lv_opa_t opa,
                  const lv_opa_t* mask);

#ifdef __cplusplus
}
#endif
