// Style records: small lists of property values that objects take per part and state.
#pragma once

#include "lv_font.h"
#include "lv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Holds drawing properties as compact lists of an id and a value, which objects look up when they
// are laid out and drawn. A record is initialised first; then the typed setters pack their
// argument into lv_style_value_t and pass it to lv_style_set_prop. Ids and setters are generated
// from the same lv_style_props.inc, so each setter always matches its id.
typedef uint8_t lv_grad_dir_t;
enum { LV_GRAD_DIR_NONE = 0, LV_GRAD_DIR_VER, LV_GRAD_DIR_HOR };

typedef uint8_t lv_border_side_t;
// The four sides are bits that can be combined, and FULL is their sum (1 + 2 + 4 + 8 = 0x0F).
// INTERNAL is a separate bit outside FULL.
enum {
    LV_BORDER_SIDE_NONE = 0x00,
    LV_BORDER_SIDE_BOTTOM = 0x01,
    LV_BORDER_SIDE_TOP = 0x02,
    LV_BORDER_SIDE_LEFT = 0x04,
    LV_BORDER_SIDE_RIGHT = 0x08,
    LV_BORDER_SIDE_FULL = 0x0F,
    LV_BORDER_SIDE_INTERNAL = 0x10,
};

typedef uint8_t lv_text_align_t;
enum { LV_TEXT_ALIGN_AUTO = 0, LV_TEXT_ALIGN_LEFT, LV_TEXT_ALIGN_CENTER, LV_TEXT_ALIGN_RIGHT };

typedef uint8_t lv_text_decor_t;
enum { LV_TEXT_DECOR_NONE = 0, LV_TEXT_DECOR_UNDERLINE = 1, LV_TEXT_DECOR_STRIKETHROUGH = 2 };

// The union carries no tag: only the property id tells which member was stored, so reading another
// member gives a meaningless value.
typedef union {
    int32_t num;
    const void* ptr;
    lv_color_t color;
} lv_style_value_t;

struct _lv_color_filter_dsc_t;
typedef lv_color_t (*lv_color_filter_cb_t)(const struct _lv_color_filter_dsc_t*, lv_color_t,
                                           lv_opa_t);
typedef struct _lv_color_filter_dsc_t {
    lv_color_filter_cb_t filter_cb;
    void* user_data;
} lv_color_filter_dsc_t;
void lv_color_filter_dsc_init(lv_color_filter_dsc_t* dsc, lv_color_filter_cb_t cb);

typedef uint16_t lv_style_prop_t;
// The ids follow the order of the lines in lv_style_props.inc, starting at 1 because 0 marks an
// invalid property. Moving a line renumbers those after it.
enum {
    LV_STYLE_PROP_INV = 0,
#define LV_STYLE_PROP_DEF(name, NAME, type, kind, flags) LV_STYLE_##NAME,
#include "lv_style_props.inc"
#undef LV_STYLE_PROP_DEF
    _LV_STYLE_LAST_BUILT_IN_PROP,
};

typedef uint16_t lv_state_t;
typedef uint32_t lv_part_t;
typedef uint32_t lv_style_selector_t;

// A record holds its first property inline; from the second one on they live on the heap.
typedef struct {
    // prop_cnt tells which member is valid: value1 for one property, the heap block from two on. A
    // plain structure copy of the latter would share that block between two records.
    union {
        lv_style_value_t value1;
        uint8_t* values_and_props;
    } v_p;
    uint16_t prop1;
    uint8_t has_group;
    uint8_t prop_cnt;
} lv_style_t;

// Meant for a fresh record. On one that already has a heap block it would lose the pointer;
// lv_style_reset releases the block first.
void lv_style_init(lv_style_t* style);
void lv_style_reset(lv_style_t* style);
void lv_style_set_prop(lv_style_t* style, lv_style_prop_t prop, lv_style_value_t value);
lv_res_t lv_style_get_prop(const lv_style_t* style, lv_style_prop_t prop, lv_style_value_t* value);
bool lv_style_remove_prop(lv_style_t* style, lv_style_prop_t prop);
static inline bool lv_style_is_empty(const lv_style_t* style) {
    return style->prop_cnt == 0;
}
lv_style_value_t lv_style_prop_get_default(lv_style_prop_t prop);

#define LV_STYLE_VALUE_NUM(v) ((int32_t)(v))
// Setters only change the record; objects already using it need lv_obj_report_style_change
// afterwards.
#define LV_STYLE_PROP_DEF(name, NAME, type, kind, flags)                    \
    static inline void lv_style_set_##name(lv_style_t* style, type value) { \
        lv_style_value_t v;                                                 \
        LV_STYLE_STORE_##kind(v, value);                                    \
        lv_style_set_prop(style, LV_STYLE_##NAME, v);                       \
    }
#define LV_STYLE_STORE_NUM(v, value) (v).num = (int32_t)(value)
#define LV_STYLE_STORE_COLOR(v, value) (v).color = (value)
#define LV_STYLE_STORE_PTR(v, value) (v).ptr = (const void*)(value)
#include "lv_style_props.inc"
#undef LV_STYLE_PROP_DEF

static inline void lv_style_set_pad_all(lv_style_t* style, lv_coord_t value) {
    lv_style_set_pad_left(style, value);
    lv_style_set_pad_right(style, value);
    lv_style_set_pad_top(style, value);
    lv_style_set_pad_bottom(style, value);
}
static inline void lv_style_set_size(lv_style_t* style, lv_coord_t value) {
    lv_style_set_width(style, value);
    lv_style_set_height(style, value);
}

#ifdef __cplusplus
}
#endif
