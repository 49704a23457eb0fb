// Widget kinds built on the object class.
#pragma once

#include "lv_indev.h"
#include "lv_obj.h"

#ifdef __cplusplus
extern "C" {
#endif

// Button: clickable, joins the default group, does not scroll.
typedef struct {
    lv_obj_t obj;
} lv_btn_t;
extern const lv_obj_class_t lv_btn_class;
lv_obj_t* lv_btn_create(lv_obj_t* parent);

// Label: holds its own copy of the text; sized to the text unless given a size.
typedef uint8_t lv_label_long_mode_t;
enum {
    LV_LABEL_LONG_WRAP,
    LV_LABEL_LONG_DOT,
    LV_LABEL_LONG_SCROLL,
    LV_LABEL_LONG_SCROLL_CIRCULAR,
    LV_LABEL_LONG_CLIP,
};
typedef struct {
    lv_obj_t obj;
    char* text;
    lv_label_long_mode_t long_mode;
    uint8_t static_txt : 1;
} lv_label_t;
extern const lv_obj_class_t lv_label_class;
lv_obj_t* lv_label_create(lv_obj_t* parent);
void lv_label_set_text(lv_obj_t* obj, const char* text);
void lv_label_set_text_fmt(lv_obj_t* obj, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void lv_label_set_text_static(lv_obj_t* obj, const char* text);
char* lv_label_get_text(const lv_obj_t* obj);
void lv_label_set_long_mode(lv_obj_t* obj, lv_label_long_mode_t long_mode);
lv_label_long_mode_t lv_label_get_long_mode(const lv_obj_t* obj);
// Size of the text as drawn in `max_width` (no limit: LV_COORD_MAX) with the label's style.
void lv_label_get_text_size(const lv_obj_t* obj, lv_coord_t max_width, lv_point_t* size);

// Bar: a value in a range shown by an indicator; value changes may be animated.
typedef uint8_t lv_bar_mode_t;
enum { LV_BAR_MODE_NORMAL, LV_BAR_MODE_SYMMETRICAL, LV_BAR_MODE_RANGE };
typedef struct {
    lv_obj_t* bar;
    int32_t anim_start;
    int32_t anim_end;
    int32_t anim_state;  // 0..LV_BAR_ANIM_STATE_END, or LV_BAR_ANIM_STATE_INV when idle
} _lv_bar_anim_t;
#define LV_BAR_ANIM_STATE_INV -1
#define LV_BAR_ANIM_STATE_END 256
typedef struct {
    lv_obj_t obj;
    int32_t cur_value;
    int32_t min_value;
    int32_t max_value;
    int32_t start_value;
    lv_area_t indic_area;
    _lv_bar_anim_t cur_value_anim;
    lv_bar_mode_t mode;
} lv_bar_t;
extern const lv_obj_class_t lv_bar_class;
lv_obj_t* lv_bar_create(lv_obj_t* parent);
void lv_bar_set_value(lv_obj_t* obj, int32_t value, lv_anim_enable_t anim);
void lv_bar_set_start_value(lv_obj_t* obj, int32_t start_value, lv_anim_enable_t anim);
void lv_bar_set_range(lv_obj_t* obj, int32_t min, int32_t max);
void lv_bar_set_mode(lv_obj_t* obj, lv_bar_mode_t mode);
int32_t lv_bar_get_value(const lv_obj_t* obj);
int32_t lv_bar_get_start_value(const lv_obj_t* obj);
int32_t lv_bar_get_min_value(const lv_obj_t* obj);
int32_t lv_bar_get_max_value(const lv_obj_t* obj);
lv_bar_mode_t lv_bar_get_mode(lv_obj_t* obj);

// Slider: a bar with a knob; pressing, dragging and the encoder change the value.
typedef uint8_t lv_slider_mode_t;
enum {
    LV_SLIDER_MODE_NORMAL = LV_BAR_MODE_NORMAL,
    LV_SLIDER_MODE_SYMMETRICAL = LV_BAR_MODE_SYMMETRICAL,
    LV_SLIDER_MODE_RANGE = LV_BAR_MODE_RANGE,
};
typedef struct {
    lv_bar_t bar;
    lv_area_t left_knob_area;
    lv_area_t right_knob_area;
    int32_t* value_to_set;
    uint8_t dragging : 1;
    uint8_t left_knob_focus : 1;
} lv_slider_t;
extern const lv_obj_class_t lv_slider_class;
lv_obj_t* lv_slider_create(lv_obj_t* parent);
static inline void lv_slider_set_value(lv_obj_t* obj, int32_t value, lv_anim_enable_t anim) {
    lv_bar_set_value(obj, value, anim);
}
static inline void lv_slider_set_left_value(lv_obj_t* obj, int32_t value, lv_anim_enable_t anim) {
    lv_bar_set_start_value(obj, value, anim);
}
static inline void lv_slider_set_range(lv_obj_t* obj, int32_t min, int32_t max) {
    lv_bar_set_range(obj, min, max);
}
static inline void lv_slider_set_mode(lv_obj_t* obj, lv_slider_mode_t mode) {
    lv_bar_set_mode(obj, (lv_bar_mode_t)mode);
}
static inline int32_t lv_slider_get_value(const lv_obj_t* obj) {
    return lv_bar_get_value(obj);
}
static inline int32_t lv_slider_get_left_value(const lv_obj_t* obj) {
    return lv_bar_get_start_value(obj);
}
static inline int32_t lv_slider_get_min_value(const lv_obj_t* obj) {
    return lv_bar_get_min_value(obj);
}
static inline int32_t lv_slider_get_max_value(const lv_obj_t* obj) {
    return lv_bar_get_max_value(obj);
}
bool lv_slider_is_dragged(const lv_obj_t* obj);

// Switch: a checkable track with a knob.
typedef struct {
    lv_obj_t obj;
    int32_t anim_state;
} lv_switch_t;
extern const lv_obj_class_t lv_switch_class;
lv_obj_t* lv_switch_create(lv_obj_t* parent);

// Line: a polyline through points relative to the object's top-left corner; the array is
// kept by pointer.
typedef struct {
    lv_obj_t obj;
    const lv_point_t* point_array;
    uint16_t point_num;
    uint8_t y_inv : 1;
} lv_line_t;
extern const lv_obj_class_t lv_line_class;
lv_obj_t* lv_line_create(lv_obj_t* parent);
void lv_line_set_points(lv_obj_t* obj, const lv_point_t points[], uint16_t point_num);
void lv_line_set_y_invert(lv_obj_t* obj, bool en);

// Arc: a background ring segment and an indicator that shows the value.
typedef uint8_t lv_arc_mode_t;
enum { LV_ARC_MODE_NORMAL, LV_ARC_MODE_SYMMETRICAL, LV_ARC_MODE_REVERSE };
typedef struct {
    lv_obj_t obj;
    uint16_t rotation;
    uint16_t indic_angle_start;
    uint16_t indic_angle_end;
    uint16_t bg_angle_start;
    uint16_t bg_angle_end;
    int16_t value;
    int16_t min_value;
    int16_t max_value;
    uint16_t dragging : 1;
    uint16_t type : 2;
    uint16_t min_close : 1;
    uint16_t chg_rate;
    uint32_t last_tick;
    int16_t last_angle;
} lv_arc_t;
extern const lv_obj_class_t lv_arc_class;
lv_obj_t* lv_arc_create(lv_obj_t* parent);
void lv_arc_set_start_angle(lv_obj_t* obj, uint16_t start);
void lv_arc_set_end_angle(lv_obj_t* obj, uint16_t end);
void lv_arc_set_angles(lv_obj_t* obj, uint16_t start, uint16_t end);
void lv_arc_set_bg_start_angle(lv_obj_t* obj, uint16_t start);
void lv_arc_set_bg_end_angle(lv_obj_t* obj, uint16_t end);
void lv_arc_set_bg_angles(lv_obj_t* obj, uint16_t start, uint16_t end);
void lv_arc_set_rotation(lv_obj_t* obj, uint16_t rotation);
void lv_arc_set_mode(lv_obj_t* obj, lv_arc_mode_t type);
void lv_arc_set_value(lv_obj_t* obj, int16_t value);
void lv_arc_set_range(lv_obj_t* obj, int16_t min, int16_t max);
void lv_arc_set_change_rate(lv_obj_t* obj, uint16_t rate);
uint16_t lv_arc_get_angle_start(lv_obj_t* obj);
uint16_t lv_arc_get_angle_end(lv_obj_t* obj);
uint16_t lv_arc_get_bg_angle_start(lv_obj_t* obj);
uint16_t lv_arc_get_bg_angle_end(lv_obj_t* obj);
int16_t lv_arc_get_value(const lv_obj_t* obj);
int16_t lv_arc_get_min_value(const lv_obj_t* obj);
int16_t lv_arc_get_max_value(const lv_obj_t* obj);
lv_arc_mode_t lv_arc_get_mode(const lv_obj_t* obj);

// Spinner: an arc of `arc_length` degrees turning once every `time` ms.
extern const lv_obj_class_t lv_spinner_class;
lv_obj_t* lv_spinner_create(lv_obj_t* parent, uint32_t time, uint32_t arc_length);

#ifdef __cplusplus
}
#endif
