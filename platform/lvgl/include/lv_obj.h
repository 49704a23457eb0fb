// Objects: the tree, classes, flags and states, geometry, scrolling and per-object styles.
#pragma once

#include "lv_event.h"
#include "lv_style.h"
#include "lv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Defines the record that widgets extend, together with the calls that build, place, scroll and
// style a tree of them. A class descriptor supplies an instance's size and callbacks:
// lv_obj_class_create_obj makes the record from it, and lv_obj_class_init_obj must follow to run
// the constructors. Style calls address an object through a 32-bit selector with the state in the
// low 16 bits and the part above them. The typed style setters and getters are generated from
// lv_style_props.inc and funnel into the generic property calls. Geometry setters leave the layout
// pending, so code that reads sizes right after a change needs lv_obj_update_layout first.
struct _lv_disp_t;
struct _lv_group_t;
struct lv_obj_data;

// Each named state is a bit of its own, so states combine with OR: CHECKED with PRESSED is 0x0021.
// DEFAULT is zero and therefore adds nothing to a selector.
enum {
    LV_STATE_DEFAULT = 0x0000,
    LV_STATE_CHECKED = 0x0001,
    LV_STATE_FOCUSED = 0x0002,
    LV_STATE_FOCUS_KEY = 0x0004,
    LV_STATE_EDITED = 0x0008,
    LV_STATE_HOVERED = 0x0010,
    LV_STATE_PRESSED = 0x0020,
    LV_STATE_SCROLLED = 0x0040,
    LV_STATE_DISABLED = 0x0080,
    LV_STATE_USER_1 = 0x1000,
    LV_STATE_USER_2 = 0x2000,
    LV_STATE_USER_3 = 0x4000,
    LV_STATE_USER_4 = 0x8000,
    LV_STATE_ANY = 0xFFFF,
};

// Parts are numbers, not bits: KNOB (0x030000) equals SCROLLBAR OR INDICATOR. They have to be
// compared whole and never combined with each other, only with states, for which the low 16 bits
// stay zero.
enum {
    LV_PART_MAIN = 0x000000,
    LV_PART_SCROLLBAR = 0x010000,
    LV_PART_INDICATOR = 0x020000,
    LV_PART_KNOB = 0x030000,
    LV_PART_SELECTED = 0x040000,
    LV_PART_ITEMS = 0x050000,
    LV_PART_TICKS = 0x060000,
    LV_PART_CURSOR = 0x070000,
    // A widget's own parts can run from here to 0x0E0000, because 0x0F0000 is taken by
    // LV_PART_ANY.
    LV_PART_CUSTOM_FIRST = 0x080000,
    LV_PART_ANY = 0x0F0000,
};

typedef uint32_t lv_obj_flag_t;
enum {
    LV_OBJ_FLAG_HIDDEN = (1L << 0),
    LV_OBJ_FLAG_CLICKABLE = (1L << 1),
    LV_OBJ_FLAG_CLICK_FOCUSABLE = (1L << 2),
    LV_OBJ_FLAG_CHECKABLE = (1L << 3),
    LV_OBJ_FLAG_SCROLLABLE = (1L << 4),
    LV_OBJ_FLAG_SCROLL_ELASTIC = (1L << 5),
    LV_OBJ_FLAG_SCROLL_MOMENTUM = (1L << 6),
    LV_OBJ_FLAG_SCROLL_ONE = (1L << 7),
    LV_OBJ_FLAG_SCROLL_CHAIN_HOR = (1L << 8),
    LV_OBJ_FLAG_SCROLL_CHAIN_VER = (1L << 9),
    // A mask of two bits (0x300). lv_obj_has_flag is true for it only when both directions are
    // set, lv_obj_has_flag_any when at least one is.
    LV_OBJ_FLAG_SCROLL_CHAIN = (LV_OBJ_FLAG_SCROLL_CHAIN_HOR | LV_OBJ_FLAG_SCROLL_CHAIN_VER),
    LV_OBJ_FLAG_SCROLL_ON_FOCUS = (1L << 10),
    LV_OBJ_FLAG_SCROLL_WITH_ARROW = (1L << 11),
    LV_OBJ_FLAG_SNAPPABLE = (1L << 12),
    LV_OBJ_FLAG_PRESS_LOCK = (1L << 13),
    LV_OBJ_FLAG_EVENT_BUBBLE = (1L << 14),
    LV_OBJ_FLAG_GESTURE_BUBBLE = (1L << 15),
    LV_OBJ_FLAG_ADV_HITTEST = (1L << 16),
    LV_OBJ_FLAG_IGNORE_LAYOUT = (1L << 17),
    LV_OBJ_FLAG_FLOATING = (1L << 18),
    LV_OBJ_FLAG_OVERFLOW_VISIBLE = (1L << 19),
    LV_OBJ_FLAG_LAYOUT_1 = (1L << 23),
    LV_OBJ_FLAG_LAYOUT_2 = (1L << 24),
    LV_OBJ_FLAG_WIDGET_1 = (1L << 25),
    LV_OBJ_FLAG_WIDGET_2 = (1L << 26),
    LV_OBJ_FLAG_USER_1 = (1L << 27),
    LV_OBJ_FLAG_USER_2 = (1L << 28),
    LV_OBJ_FLAG_USER_3 = (1L << 29),
    LV_OBJ_FLAG_USER_4 = (1L << 30),
};

typedef uint8_t lv_scrollbar_mode_t;
enum {
    LV_SCROLLBAR_MODE_OFF,
    LV_SCROLLBAR_MODE_ON,
    LV_SCROLLBAR_MODE_ACTIVE,
    LV_SCROLLBAR_MODE_AUTO,
};

typedef uint8_t lv_scroll_snap_t;
enum { LV_SCROLL_SNAP_NONE, LV_SCROLL_SNAP_START, LV_SCROLL_SNAP_END, LV_SCROLL_SNAP_CENTER };

// INHERIT is zero, so a class descriptor that leaves the field out of its initializer takes the
// answer of its base class. The three values fit the 2-bit field in lv_obj_class_t.
enum {
    LV_OBJ_CLASS_EDITABLE_INHERIT,
    LV_OBJ_CLASS_EDITABLE_TRUE,
    LV_OBJ_CLASS_EDITABLE_FALSE,
};
enum {
    LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    LV_OBJ_CLASS_GROUP_DEF_TRUE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
};

// Named before its body because the class record's callbacks take an lv_obj_t while the object
// record points back to its class.
typedef struct _lv_obj_t lv_obj_t;

typedef struct _lv_obj_class_t {
    const struct _lv_obj_class_t* base_class;
    // class_p names the class whose callback is running, which may be a base of obj->class_p.
    // Constructors run from the base class to the derived one, so a widget can rely on its base
    // part being set up; destructors run the other way.
    void (*constructor_cb)(const struct _lv_obj_class_t* class_p, lv_obj_t* obj);
    void (*destructor_cb)(const struct _lv_obj_class_t* class_p, lv_obj_t* obj);
    void (*event_cb)(const struct _lv_obj_class_t* class_p, lv_event_t* e);
    lv_coord_t width_def;
    lv_coord_t height_def;
    uint32_t editable : 2;
    uint32_t group_def : 2;
    // The size of the widget's whole record, including the lv_obj_t at its start. Sixteen bits
    // limit it to 65535 bytes.
    uint32_t instance_size : 16;
} lv_obj_class_t;

// Widgets extend this record by placing it first in their own.
struct _lv_obj_t {
    const lv_obj_class_t* class_p;
    lv_obj_t* parent;
    struct lv_obj_data* data;  // tree, styles, callbacks, scroll: owned by the toolkit
    void* user_data;
    // Absolute screen coordinates, unlike the parent-relative values that lv_obj_set_pos takes.
    // They are current only once the layout has been resolved.
    lv_area_t coords;
    lv_obj_flag_t flags;
    lv_state_t state;
};

extern const lv_obj_class_t lv_obj_class;

// Creation and the tree.
lv_obj_t* lv_obj_create(lv_obj_t* parent);
// First half of creation: the object exists and has its parent, but its constructors have not run
// until lv_obj_class_init_obj is called on it.
lv_obj_t* lv_obj_class_create_obj(const lv_obj_class_t* class_p, lv_obj_t* parent);
void lv_obj_class_init_obj(lv_obj_t* obj);
void lv_obj_del(lv_obj_t* obj);
// Defers the deletion to a later timer run, so an event callback can remove the very object whose
// event is still being handled.
void lv_obj_del_async(lv_obj_t* obj);
void lv_obj_clean(lv_obj_t* obj);
bool lv_obj_is_valid(const lv_obj_t* obj);
void lv_obj_set_parent(lv_obj_t* obj, lv_obj_t* parent);
lv_obj_t* lv_obj_get_parent(const lv_obj_t* obj);
lv_obj_t* lv_obj_get_screen(const lv_obj_t* obj);
struct _lv_disp_t* lv_obj_get_disp(const lv_obj_t* obj);
// Negative ids count from the end: -1 is the youngest child. An id out of range gives NULL.
lv_obj_t* lv_obj_get_child(const lv_obj_t* obj, int32_t id);
uint32_t lv_obj_get_child_cnt(const lv_obj_t* obj);
uint32_t lv_obj_get_index(const lv_obj_t* obj);
void lv_obj_move_to_index(lv_obj_t* obj, int32_t index);
void lv_obj_move_foreground(lv_obj_t* obj);
void lv_obj_move_background(lv_obj_t* obj);
void lv_obj_swap(lv_obj_t* obj1, lv_obj_t* obj2);

// Classes.
bool lv_obj_check_type(const lv_obj_t* obj, const lv_obj_class_t* class_p);
// Follows base_class upwards, so a derived widget also matches its base classes; lv_obj_check_type
// accepts the exact class only.
bool lv_obj_has_class(const lv_obj_t* obj, const lv_obj_class_t* class_p);
const lv_obj_class_t* lv_obj_get_class(const lv_obj_t* obj);
bool lv_obj_is_editable(lv_obj_t* obj);
bool lv_obj_is_group_def(lv_obj_t* obj);

// Flags and states.
void lv_obj_add_flag(lv_obj_t* obj, lv_obj_flag_t f);
void lv_obj_clear_flag(lv_obj_t* obj, lv_obj_flag_t f);
bool lv_obj_has_flag(const lv_obj_t* obj, lv_obj_flag_t f);
bool lv_obj_has_flag_any(const lv_obj_t* obj, lv_obj_flag_t f);
void lv_obj_add_state(lv_obj_t* obj, lv_state_t state);
void lv_obj_clear_state(lv_obj_t* obj, lv_state_t state);
bool lv_obj_has_state(const lv_obj_t* obj, lv_state_t state);
lv_state_t lv_obj_get_state(const lv_obj_t* obj);
struct _lv_group_t* lv_obj_get_group(const lv_obj_t* obj);
// Writes the field directly: obj must not be NULL, and whatever the pointer held before is simply
// replaced, so its owner has to release it.
static inline void lv_obj_set_user_data(lv_obj_t* obj, void* user_data) {
    obj->user_data = user_data;
}
static inline void* lv_obj_get_user_data(lv_obj_t* obj) {
    return obj->user_data;
}
bool lv_obj_is_visible(const lv_obj_t* obj);

// Geometry. Positions are relative to the parent's content box; layout is resolved lazily.
void lv_obj_set_pos(lv_obj_t* obj, lv_coord_t x, lv_coord_t y);
void lv_obj_set_x(lv_obj_t* obj, lv_coord_t x);
void lv_obj_set_y(lv_obj_t* obj, lv_coord_t y);
void lv_obj_set_size(lv_obj_t* obj, lv_coord_t w, lv_coord_t h);
void lv_obj_set_width(lv_obj_t* obj, lv_coord_t w);
void lv_obj_set_height(lv_obj_t* obj, lv_coord_t h);
void lv_obj_set_align(lv_obj_t* obj, lv_align_t align);
void lv_obj_align(lv_obj_t* obj, lv_align_t align, lv_coord_t x_ofs, lv_coord_t y_ofs);
// Computes the position once from where base is now. If base moves or changes size later, obj does
// not follow and the call has to be repeated.
void lv_obj_align_to(lv_obj_t* obj, const lv_obj_t* base, lv_align_t align, lv_coord_t x_ofs,
                     lv_coord_t y_ofs);
// Stores an alignment rather than a computed position, so the object stays centred when it or its
// parent changes size.
static inline void lv_obj_center(lv_obj_t* obj) {
    lv_obj_align(obj, LV_ALIGN_CENTER, 0, 0);
}
// Resolves pending layout at once. Without it, lv_obj_get_width right after lv_obj_set_width can
// still return the former width.
void lv_obj_update_layout(const lv_obj_t* obj);
void lv_obj_mark_layout_as_dirty(lv_obj_t* obj);
void lv_obj_refresh_self_size(lv_obj_t* obj);
lv_coord_t lv_obj_get_x(const lv_obj_t* obj);
lv_coord_t lv_obj_get_y(const lv_obj_t* obj);
lv_coord_t lv_obj_get_x2(const lv_obj_t* obj);
lv_coord_t lv_obj_get_y2(const lv_obj_t* obj);
lv_coord_t lv_obj_get_x_aligned(const lv_obj_t* obj);
lv_coord_t lv_obj_get_y_aligned(const lv_obj_t* obj);
lv_coord_t lv_obj_get_width(const lv_obj_t* obj);
lv_coord_t lv_obj_get_height(const lv_obj_t* obj);
lv_coord_t lv_obj_get_content_width(const lv_obj_t* obj);
lv_coord_t lv_obj_get_content_height(const lv_obj_t* obj);
void lv_obj_get_content_coords(const lv_obj_t* obj, lv_area_t* area);
void lv_obj_get_coords(const lv_obj_t* obj, lv_area_t* coords);
lv_coord_t lv_obj_get_self_width(const lv_obj_t* obj);
lv_coord_t lv_obj_get_self_height(const lv_obj_t* obj);
bool lv_obj_hit_test(lv_obj_t* obj, const lv_point_t* point);
// Enlarges the area that reacts to presses without changing what is drawn or how the object is
// laid out.
void lv_obj_set_ext_click_area(lv_obj_t* obj, lv_coord_t size);

// Drawing.
void lv_obj_invalidate(const lv_obj_t* obj);
void lv_obj_invalidate_area(const lv_obj_t* obj, const lv_area_t* area);
// To be called when something drawn outside coords, such as a shadow or an outline, changes its
// reach; otherwise redrawing would cover too small an area and leave traces.
void lv_obj_refresh_ext_draw_size(lv_obj_t* obj);
lv_coord_t _lv_obj_get_ext_draw_size(const lv_obj_t* obj);

// Scrolling.
void lv_obj_set_scrollbar_mode(lv_obj_t* obj, lv_scrollbar_mode_t mode);
lv_scrollbar_mode_t lv_obj_get_scrollbar_mode(const lv_obj_t* obj);
void lv_obj_set_scroll_dir(lv_obj_t* obj, lv_dir_t dir);
lv_dir_t lv_obj_get_scroll_dir(const lv_obj_t* obj);
lv_coord_t lv_obj_get_scroll_x(const lv_obj_t* obj);
lv_coord_t lv_obj_get_scroll_y(const lv_obj_t* obj);
lv_coord_t lv_obj_get_scroll_top(lv_obj_t* obj);
lv_coord_t lv_obj_get_scroll_bottom(lv_obj_t* obj);
lv_coord_t lv_obj_get_scroll_left(lv_obj_t* obj);
lv_coord_t lv_obj_get_scroll_right(lv_obj_t* obj);
// The deltas move the content, not the scroll position: dy of -20 shifts the content up and raises
// lv_obj_get_scroll_y by 20. The result is not limited to the content's extent; the bounded
// variant below does that.
void lv_obj_scroll_by(lv_obj_t* obj, lv_coord_t dx, lv_coord_t dy, lv_anim_enable_t anim_en);
void lv_obj_scroll_by_bounded(lv_obj_t* obj, lv_coord_t dx, lv_coord_t dy,
                              lv_anim_enable_t anim_en);
void lv_obj_scroll_to(lv_obj_t* obj, lv_coord_t x, lv_coord_t y, lv_anim_enable_t anim_en);
void lv_obj_scroll_to_x(lv_obj_t* obj, lv_coord_t x, lv_anim_enable_t anim_en);
void lv_obj_scroll_to_y(lv_obj_t* obj, lv_coord_t y, lv_anim_enable_t anim_en);
// Scrolls the direct parent only. When scrollable containers are nested, the recursive variant
// also scrolls the ancestors further up.
void lv_obj_scroll_to_view(lv_obj_t* obj, lv_anim_enable_t anim_en);
void lv_obj_scroll_to_view_recursive(lv_obj_t* obj, lv_anim_enable_t anim_en);
bool lv_obj_is_scrolling(const lv_obj_t* obj);
void lv_obj_get_scrollbar_area(lv_obj_t* obj, lv_area_t* hor, lv_area_t* ver);

// Styles of an object.
void lv_obj_add_style(lv_obj_t* obj, lv_style_t* style, lv_style_selector_t selector);
void lv_obj_remove_style(lv_obj_t* obj, lv_style_t* style, lv_style_selector_t selector);
static inline void lv_obj_remove_style_all(lv_obj_t* obj) {
    // A NULL style matches every style, and the selector 0x0FFFFF matches every part and state, so
    // local styles go as well. The cast makes this an unsigned 32-bit OR instead of one between
    // two different enumerations.
    lv_obj_remove_style(obj, NULL, (lv_style_selector_t)LV_PART_ANY | LV_STATE_ANY);
}
// Needed after changing a style that objects already use: lv_style_set_prop receives only the
// style record and cannot tell its users to redraw.
void lv_obj_report_style_change(lv_style_t* style);
void lv_obj_refresh_style(lv_obj_t* obj, lv_part_t part, lv_style_prop_t prop);
void lv_obj_set_local_style_prop(lv_obj_t* obj, lv_style_prop_t prop, lv_style_value_t value,
                                 lv_style_selector_t selector);
lv_res_t lv_obj_get_local_style_prop(lv_obj_t* obj, lv_style_prop_t prop, lv_style_value_t* value,
                                     lv_style_selector_t selector);
bool lv_obj_remove_local_style_prop(lv_obj_t* obj, lv_style_prop_t prop,
                                    lv_style_selector_t selector);
// Takes a part but no state, because the object's current state chooses among the matching styles.
// When no style sets the property, an inherited or default value is returned.
lv_style_value_t lv_obj_get_style_prop(const lv_obj_t* obj, lv_part_t part, lv_style_prop_t prop);
// Keeps the low 16 bits: the selector 0x030020 (KNOB while PRESSED) gives 0x0020.
static inline lv_state_t lv_obj_style_get_selector_state(lv_style_selector_t selector) {
    return (lv_state_t)(selector & 0xFFFF);
}
// Keeps bits 16 to 23: the same selector 0x030020 gives 0x030000, directly comparable with the
// LV_PART_ values.
static inline lv_part_t lv_obj_style_get_selector_part(lv_style_selector_t selector) {
    return selector & 0xFF0000;
}

// Turns each line of lv_style_props.inc into a local style setter and a getter. The kind argument
// is pasted into the name of a STORE and a LOAD macro, so a property has to be written and read as
// the same union member. The setter takes a full selector, the getter only a part.
#define LV_STYLE_PROP_DEF(name, NAME, type, kind, flags)                             \
    static inline void lv_obj_set_style_##name(lv_obj_t* obj, type value,            \
                                               lv_style_selector_t selector) {       \
        lv_style_value_t v;                                                          \
        LV_STYLE_STORE_##kind(v, value);                                             \
        lv_obj_set_local_style_prop(obj, LV_STYLE_##NAME, v, selector);              \
    }                                                                                \
    static inline type lv_obj_get_style_##name(const lv_obj_t* obj, uint32_t part) { \
        lv_style_value_t v = lv_obj_get_style_prop(obj, part, LV_STYLE_##NAME);      \
        return LV_STYLE_LOAD_##kind(type, v);                                        \
    }
// Counterparts of the STORE macros in lv_style.h. They may follow the macro that names them, since
// names are resolved where it is expanded, but they have to precede the include below.
#define LV_STYLE_LOAD_NUM(type, v) ((type)(v).num)
// No cast here, unlike in the other two: C does not allow a cast to a structure type, and the
// member already has the colour type.
#define LV_STYLE_LOAD_COLOR(type, v) ((v).color)
#define LV_STYLE_LOAD_PTR(type, v) ((type)(v).ptr)
#include "lv_style_props.inc"
#undef LV_STYLE_PROP_DEF

// Writes four independent properties, so order matters: pad_all 8 followed by pad_left 2 leaves 2
// on the left and 8 elsewhere, while the reverse order gives 8 on all sides.
static inline void lv_obj_set_style_pad_all(lv_obj_t* obj, lv_coord_t value,
                                            lv_style_selector_t selector) {
    lv_obj_set_style_pad_left(obj, value, selector);
    lv_obj_set_style_pad_right(obj, value, selector);
    lv_obj_set_style_pad_top(obj, value, selector);
    lv_obj_set_style_pad_bottom(obj, value, selector);
}
// Leaves the top and bottom padding as they were, so it can be combined with the vertical variant
// below.
static inline void lv_obj_set_style_pad_hor(lv_obj_t* obj, lv_coord_t value,
                                            lv_style_selector_t selector) {
    lv_obj_set_style_pad_left(obj, value, selector);
    lv_obj_set_style_pad_right(obj, value, selector);
}
static inline void lv_obj_set_style_pad_ver(lv_obj_t* obj, lv_coord_t value,
                                            lv_style_selector_t selector) {
    lv_obj_set_style_pad_top(obj, value, selector);
    lv_obj_set_style_pad_bottom(obj, value, selector);
}
// The opacity an object is drawn with: its own `opa` times its ancestors'.
lv_opa_t lv_obj_get_style_opa_recursive(const lv_obj_t* obj, lv_part_t part);

#ifdef __cplusplus
}
#endif
