// Displays: driver registration, the draw buffer, flushing, and screens.
#pragma once

#include "lv_obj.h"
#include "lv_timer.h"
#include "lv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// The values count quarter turns, so a value times 90 is the angle, and they fit the driver's
// two-bit field.
typedef enum {
    LV_DISP_ROT_NONE = 0,
    LV_DISP_ROT_90,
    LV_DISP_ROT_180,
    LV_DISP_ROT_270,
} lv_disp_rot_t;

typedef struct _lv_disp_draw_buf_t {
    void* buf1;
    void* buf2;
    void* buf_act;
    // Pixels, not bytes: a full 1920x1080 buffer is 2073600 here and takes 8294400 bytes at 32
    // bits per pixel.
    uint32_t size;  // in pixels
    // Volatile because lv_disp_flush_ready may be called from another context, such as a
    // transfer-done interrupt, while the drawing side polls the flag. It forces fresh reads but
    // does not make updates atomic.
    volatile int flushing;
    volatile int flushing_last;
    // The two bits share one word, so writing one rewrites the other; they must not be written
    // from two contexts at once.
    volatile uint32_t last_area : 1;
    volatile uint32_t last_part : 1;
} lv_disp_draw_buf_t;

// Declared ahead because the callback type names the struct that in turn holds such a callback.
struct _lv_disp_drv_t;
typedef void (*lv_disp_flush_cb_t)(struct _lv_disp_drv_t* disp_drv, const lv_area_t* area,
                                   lv_color_t* color_p);

typedef struct _lv_disp_drv_t {
    lv_coord_t hor_res;
    lv_coord_t ver_res;
    lv_coord_t physical_hor_res;
    lv_coord_t physical_ver_res;
    lv_coord_t offset_x;
    lv_coord_t offset_y;
    lv_disp_draw_buf_t* draw_buf;
    uint32_t direct_mode : 1;
    uint32_t full_refresh : 1;
    uint32_t sw_rotate : 1;
    uint32_t antialiasing : 1;
    uint32_t rotated : 2;
    uint32_t screen_transp : 1;
    // Ten bits hold at most 1023; a larger value is cut, so 1100 would be stored as 76. The
    // default of 130 fits.
    uint32_t dpi : 10;
    // Copies the rendered area out; stride of `color_p` is the area's width. The driver calls
    // lv_disp_flush_ready once the buffer may be reused.
    lv_disp_flush_cb_t flush_cb;
    void (*rounder_cb)(struct _lv_disp_drv_t* disp_drv, lv_area_t* area);
    void (*monitor_cb)(struct _lv_disp_drv_t* disp_drv, uint32_t time, uint32_t px);
    void (*wait_cb)(struct _lv_disp_drv_t* disp_drv);
    lv_color_t color_chroma_key;
    void* user_data;
} lv_disp_drv_t;

typedef struct _lv_disp_t {
    lv_disp_drv_t* driver;
    lv_timer_t* refr_timer;
    void* theme;
    lv_obj_t** screens;
    uint32_t screen_cnt;
    lv_obj_t* act_scr;
    lv_obj_t* prev_scr;     // set only while an animated load runs
    lv_obj_t* scr_to_load;  // set only while an animated load runs
    lv_obj_t* top_layer;
    lv_obj_t* sys_layer;
    uint8_t del_prev : 1;
    uint8_t rendering_in_progress : 1;
    lv_color_t bg_color;
    lv_opa_t bg_opa;
    lv_area_t inv_areas[LV_INV_BUF_SIZE];
    // Runs parallel to inv_areas: a set entry means the area at the same index was merged into
    // another one and is not drawn by itself.
    uint8_t inv_area_joined[LV_INV_BUF_SIZE];
    // Number of entries in use at the front of both arrays, from 0 to LV_INV_BUF_SIZE.
    uint16_t inv_p;
    uint32_t last_activity_time;
} lv_disp_t;

typedef enum {
    LV_SCR_LOAD_ANIM_NONE,
    LV_SCR_LOAD_ANIM_OVER_LEFT,
    LV_SCR_LOAD_ANIM_OVER_RIGHT,
    LV_SCR_LOAD_ANIM_OVER_TOP,
    LV_SCR_LOAD_ANIM_OVER_BOTTOM,
    LV_SCR_LOAD_ANIM_MOVE_LEFT,
    LV_SCR_LOAD_ANIM_MOVE_RIGHT,
    LV_SCR_LOAD_ANIM_MOVE_TOP,
    LV_SCR_LOAD_ANIM_MOVE_BOTTOM,
    LV_SCR_LOAD_ANIM_FADE_IN,
    // An alias with the same value, 9, so a switch cannot have a case for both names; the
    // numbering goes on with 10 for FADE_OUT.
    LV_SCR_LOAD_ANIM_FADE_ON = LV_SCR_LOAD_ANIM_FADE_IN,
    LV_SCR_LOAD_ANIM_FADE_OUT,
    LV_SCR_LOAD_ANIM_OUT_LEFT,
    LV_SCR_LOAD_ANIM_OUT_RIGHT,
    LV_SCR_LOAD_ANIM_OUT_TOP,
    LV_SCR_LOAD_ANIM_OUT_BOTTOM,
} lv_scr_load_anim_t;

// The size is that of one buffer in pixels, so dividing a byte count by sizeof(lv_color_t) gives
// the right argument.
void lv_disp_draw_buf_init(lv_disp_draw_buf_t* draw_buf, void* buf1, void* buf2,
                           uint32_t size_in_px_cnt);
void lv_disp_drv_init(lv_disp_drv_t* driver);
lv_disp_t* lv_disp_drv_register(lv_disp_drv_t* driver);
void lv_disp_remove(lv_disp_t* disp);
// Every flush_cb call must be answered by this, at once or when a transfer ends; otherwise the
// drawing side keeps waiting for the buffer.
void lv_disp_flush_ready(lv_disp_drv_t* disp_drv);
bool lv_disp_flush_is_last(lv_disp_drv_t* disp_drv);
lv_disp_t* lv_disp_get_default(void);
void lv_disp_set_default(lv_disp_t* disp);
lv_coord_t lv_disp_get_hor_res(lv_disp_t* disp);
lv_coord_t lv_disp_get_ver_res(lv_disp_t* disp);
lv_timer_t* _lv_disp_get_refr_timer(lv_disp_t* disp);
// Renders every invalidated area of the display now.
void _lv_disp_refr_timer(lv_timer_t* timer);
void lv_refr_now(lv_disp_t* disp);
void _lv_inv_area(lv_disp_t* disp, const lv_area_t* area);

lv_obj_t* lv_disp_get_scr_act(lv_disp_t* disp);
lv_obj_t* lv_disp_get_scr_prev(lv_disp_t* disp);
lv_obj_t* lv_disp_get_layer_top(lv_disp_t* disp);
lv_obj_t* lv_disp_get_layer_sys(lv_disp_t* disp);
void lv_disp_load_scr(lv_obj_t* scr);
void lv_scr_load_anim(lv_obj_t* scr, lv_scr_load_anim_t anim_type, uint32_t time, uint32_t delay,
                      bool auto_del);
// This and the two layer shortcuts below look up the default display on each call, so their result
// changes with lv_disp_set_default. With several displays, pass the wanted one to the
// lv_disp_get_* functions instead.
static inline lv_obj_t* lv_scr_act(void) {
    return lv_disp_get_scr_act(lv_disp_get_default());
}
static inline lv_obj_t* lv_layer_top(void) {
    return lv_disp_get_layer_top(lv_disp_get_default());
}
static inline lv_obj_t* lv_layer_sys(void) {
    return lv_disp_get_layer_sys(lv_disp_get_default());
}
static inline void lv_scr_load(lv_obj_t* scr) {
    lv_disp_load_scr(scr);
}
uint32_t lv_disp_get_inactive_time(const lv_disp_t* disp);
void lv_disp_trig_activity(lv_disp_t* disp);

#ifdef __cplusplus
}
#endif
