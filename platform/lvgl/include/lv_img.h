// Images: descriptors compiled into the program, PNG files on drive "C:", drawing with opacity,
// zoom and rotation, and the image and image-button widgets.
#pragma once

#include "lv_draw.h"
#include "lv_obj.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t lv_img_cf_t;
enum {
    LV_IMG_CF_UNKNOWN = 0,
    LV_IMG_CF_RAW,
    LV_IMG_CF_RAW_ALPHA,
    LV_IMG_CF_RAW_CHROMA_KEYED,
    LV_IMG_CF_TRUE_COLOR,
    LV_IMG_CF_TRUE_COLOR_ALPHA,
    LV_IMG_CF_TRUE_COLOR_CHROMA_KEYED,
};

typedef struct {
    uint32_t cf : 5;
    uint32_t always_zero : 3;
    uint32_t reserved : 2;
    uint32_t w : 11;
    uint32_t h : 11;
} lv_img_header_t;

// Pixels of TRUE_COLOR_ALPHA: 4 bytes each (blue, green, red, alpha; straight alpha), rows from
// the top without padding.
typedef struct {
    lv_img_header_t header;
    uint32_t data_size;
    const uint8_t* data;
} lv_img_dsc_t;

#define LV_IMG_DECLARE(var_name) extern const lv_img_dsc_t var_name;
#define LV_IMG_ZOOM_NONE 256

typedef uint8_t lv_img_src_t;
enum { LV_IMG_SRC_VARIABLE, LV_IMG_SRC_FILE, LV_IMG_SRC_SYMBOL, LV_IMG_SRC_UNKNOWN };

// A source is a descriptor pointer, a "C:/path.png" string or a symbol string.
lv_img_src_t lv_img_src_get_type(const void* src);
// Header of a source without decoding the pixels; LV_RES_INV for unreadable sources.
lv_res_t lv_img_decoder_get_info(const void* src, lv_img_header_t* header);
// Forgets decoded pixels of a file source (NULL: of all), so a changed file is read again.
void lv_img_cache_invalidate_src(const void* src);

typedef struct {
    int16_t angle;  // tenths of a degree
    uint16_t zoom;  // 256 = 1:1
    lv_point_t pivot;
    lv_color_t recolor;
    lv_opa_t recolor_opa;
    lv_opa_t opa;
    uint8_t antialias : 1;
} lv_draw_img_dsc_t;

void lv_draw_img_dsc_init(lv_draw_img_dsc_t* dsc);
void lv_draw_img(lv_draw_ctx_t* draw_ctx, const lv_draw_img_dsc_t* dsc, const lv_area_t* coords,
                 const void* src);

typedef struct {
    lv_obj_t obj;
    const void* src;
    lv_point_t offset;
    lv_coord_t w;
    lv_coord_t h;
    uint16_t angle;
    lv_point_t pivot;
    uint16_t zoom;
    uint8_t src_type : 2;
    uint8_t cf : 5;
    uint8_t antialias : 1;
} lv_img_t;
extern const lv_obj_class_t lv_img_class;
lv_obj_t* lv_img_create(lv_obj_t* parent);
void lv_img_set_src(lv_obj_t* obj, const void* src);
void lv_img_set_offset_x(lv_obj_t* obj, lv_coord_t x);
void lv_img_set_offset_y(lv_obj_t* obj, lv_coord_t y);
void lv_img_set_angle(lv_obj_t* obj, int16_t angle);
void lv_img_set_pivot(lv_obj_t* obj, lv_coord_t x, lv_coord_t y);
void lv_img_set_zoom(lv_obj_t* obj, uint16_t zoom);
void lv_img_set_antialias(lv_obj_t* obj, bool antialias);
const void* lv_img_get_src(lv_obj_t* obj);
uint16_t lv_img_get_angle(lv_obj_t* obj);
void lv_img_get_pivot(lv_obj_t* obj, lv_point_t* pivot);
uint16_t lv_img_get_zoom(lv_obj_t* obj);

typedef enum {
    LV_IMGBTN_STATE_RELEASED,
    LV_IMGBTN_STATE_PRESSED,
    LV_IMGBTN_STATE_DISABLED,
    LV_IMGBTN_STATE_CHECKED_RELEASED,
    LV_IMGBTN_STATE_CHECKED_PRESSED,
    LV_IMGBTN_STATE_CHECKED_DISABLED,
    _LV_IMGBTN_STATE_NUM,
} lv_imgbtn_state_t;

typedef struct {
    lv_obj_t obj;
    const void* img_src_mid[_LV_IMGBTN_STATE_NUM];
    const void* img_src_left[_LV_IMGBTN_STATE_NUM];
    const void* img_src_right[_LV_IMGBTN_STATE_NUM];
    lv_img_cf_t act_cf;
} lv_imgbtn_t;
extern const lv_obj_class_t lv_imgbtn_class;
lv_obj_t* lv_imgbtn_create(lv_obj_t* parent);
void lv_imgbtn_set_src(lv_obj_t* obj, lv_imgbtn_state_t state, const void* src_left,
                       const void* src_mid, const void* src_right);
void lv_imgbtn_set_state(lv_obj_t* obj, lv_imgbtn_state_t state);
// The sources set for a state (the drawing falls back to other states where none is set).
const void* lv_imgbtn_get_src_middle(lv_obj_t* obj, lv_imgbtn_state_t state);
const void* lv_imgbtn_get_src_left(lv_obj_t* obj, lv_imgbtn_state_t state);
const void* lv_imgbtn_get_src_right(lv_obj_t* obj, lv_imgbtn_state_t state);

#ifdef __cplusplus
}
#endif
