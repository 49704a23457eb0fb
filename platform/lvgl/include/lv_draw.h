// Software drawing into the display's draw buffer (32-bit ARGB, straight alpha).
#pragma once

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

// Fills `area` (clipped) with a colour, optionally through an 8-bit coverage mask of the area's
// size, compositing "over" what the buffer holds.
void lv_draw_fill(lv_draw_ctx_t* draw_ctx, const lv_area_t* area, lv_color_t color, lv_opa_t opa,
                  const lv_opa_t* mask);

#ifdef __cplusplus
}
#endif
