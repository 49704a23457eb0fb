// Bar: a value in a range shown by an indicator inside the track; changes may be animated over
// the style's anim_time.
#include "core/internal.h"
#include "widgets/bar_internal.h"

namespace {

lv_bar_t* as_bar(const lv_obj_t* obj) {
    return reinterpret_cast<lv_bar_t*>(const_cast<lv_obj_t*>(obj));
}

void bar_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_bar_t* b = as_bar(obj);
    b->min_value = 0;
    b->max_value = 100;
    b->cur_value = 0;
    b->start_value = 0;
    b->mode = LV_BAR_MODE_NORMAL;
    // The animation callbacks receive only the _lv_bar_anim_t, so it carries a pointer back to the
    // object they must redraw.
    b->cur_value_anim.bar = obj;
    b->cur_value_anim.anim_state = LV_BAR_ANIM_STATE_INV;
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_CHECKABLE | LV_OBJ_FLAG_SCROLLABLE);
}

void bar_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    // The animation's variable lies inside this object, so it must be stopped before the memory
    // goes. A null callback matches any animation on that variable.
    lv_anim_del(&as_bar(obj)->cur_value_anim, nullptr);
}

// v is progress from 0 to LV_BAR_ANIM_STATE_END, not a bar value; bar_shown_value converts it when
// the bar is drawn.
void anim_exec(void* var, int32_t v) {
    auto* a = static_cast<_lv_bar_anim_t*>(var);
    a->anim_state = v;
    lv_obj_invalidate(a->bar);
}

void anim_ready(lv_anim_t* a) {
    auto* va = static_cast<_lv_bar_anim_t*>(a->var);
    // Leaving the animated state makes bar_shown_value return cur_value itself again.
    va->anim_state = LV_BAR_ANIM_STATE_INV;
    lv_obj_invalidate(va->bar);
}

void bar_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    if (lv_obj_event_base(class_p, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    if (e->code == LV_EVENT_DRAW_MAIN) {
        lv_area_t ind;
        lvgl_widgets::bar_indicator_area(obj, &ind);
        // When start and value fall on the same pixel, the area's right edge is one less than its
        // left and the width is 0. The base class has drawn the track by now.
        if (lv_area_get_width(&ind) <= 0 || lv_area_get_height(&ind) <= 0) return;
        lv_draw_rect_dsc_t dsc;
        lvgl_core::init_draw_rect_dsc(obj, LV_PART_INDICATOR, &dsc);
        lv_draw_rect(lv_event_get_draw_ctx(e), &dsc, &ind);
    }
}

}  // namespace

// Interpolates linearly between the animation's ends: from 20 to 80, half the progress shows 50.
// Without an animation it is the set value.
int32_t lvgl_widgets::bar_shown_value(const lv_obj_t* obj) {
    const lv_bar_t* b = as_bar(obj);
    const _lv_bar_anim_t& a = b->cur_value_anim;
    if (a.anim_state == LV_BAR_ANIM_STATE_INV) return b->cur_value;
    return a.anim_start +
           (int32_t)((int64_t)(a.anim_end - a.anim_start) * a.anim_state / LV_BAR_ANIM_STATE_END);
}

void lvgl_widgets::bar_indicator_area(const lv_obj_t* obj, lv_area_t* out) {
    const lv_bar_t* b = as_bar(obj);
    lv_area_t base = obj->coords;
    base.x1 += lv_obj_get_style_pad_left(obj, LV_PART_MAIN);
    base.x2 -= lv_obj_get_style_pad_right(obj, LV_PART_MAIN);
    base.y1 += lv_obj_get_style_pad_top(obj, LV_PART_MAIN);
    base.y2 -= lv_obj_get_style_pad_bottom(obj, LV_PART_MAIN);
    int32_t range = b->max_value - b->min_value;
    if (range <= 0) range = 1;
    // An animation may have started under a wider range, so the shown value is clamped to the
    // present one.
    int32_t cur = LV_CLAMP(b->min_value, bar_shown_value(obj), b->max_value);
    int32_t start = b->min_value;
    // Symmetrical bars grow from zero, or from the limit nearest to it: 10..100 starts at 10. In
    // range mode the start is also held at or below the shown value, so it cannot pass the moving
    // end.
    if (b->mode == LV_BAR_MODE_SYMMETRICAL)
        start = LV_CLAMP(b->min_value, 0, b->max_value);
    else if (b->mode == LV_BAR_MODE_RANGE)
        start = LV_CLAMP(b->min_value, b->start_value, cur);
    // The object's outer size decides the direction, without the paddings; a square counts as
    // horizontal.
    bool hor = lv_area_get_width(&obj->coords) >= lv_area_get_height(&obj->coords);
    *out = base;
    if (hor) {
        int32_t len = lv_area_get_width(&base);
        int32_t a = (int32_t)((int64_t)(start - b->min_value) * len / range);
        int32_t z = (int32_t)((int64_t)(cur - b->min_value) * len / range);
        // A symmetrical value may lie below the start, hence the min and max. For -50..50 on 200
        // pixels, value 25 gives a = 100 and z = 150, so pixels 100 to 149 are filled.
        out->x1 = (lv_coord_t)(base.x1 + LV_MIN(a, z));
        out->x2 = (lv_coord_t)(base.x1 + LV_MAX(a, z) - 1);
    } else {
        int32_t len = lv_area_get_height(&base);
        int32_t a = (int32_t)((int64_t)(start - b->min_value) * len / range);
        int32_t z = (int32_t)((int64_t)(cur - b->min_value) * len / range);
        // Vertical bars grow upwards from the bottom edge: 30 of 0..100 on 100 pixels fills the
        // lowest 30 rows, from base.y2 - 29 to base.y2.
        out->y2 = (lv_coord_t)(base.y2 - LV_MIN(a, z));
        out->y1 = (lv_coord_t)(base.y2 - LV_MAX(a, z) + 1);
    }
}

const lv_obj_class_t lv_bar_class = {
    &lv_obj_class,
    bar_constructor,
    bar_destructor,
    bar_event,
    LV_DPI_DEF * 2,
    LV_DPI_DEF / 10,
    LV_OBJ_CLASS_EDITABLE_INHERIT,
    LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    sizeof(lv_bar_t),
};

lv_obj_t* lv_bar_create(lv_obj_t* parent) {
    lv_obj_t* obj = lv_obj_class_create_obj(&lv_bar_class, parent);
    lv_obj_class_init_obj(obj);
    return obj;
}

void lv_bar_set_value(lv_obj_t* obj, int32_t value, lv_anim_enable_t anim) {
    lv_bar_t* b = as_bar(obj);
    value = LV_CLAMP(b->min_value, value, b->max_value);
    // In range mode a value below the start pulls the start down with it, which keeps start_value
    // <= cur_value.
    if (b->mode == LV_BAR_MODE_RANGE && value < b->start_value) b->start_value = value;
    if (value == b->cur_value) return;
    // Must be read before cur_value changes and the old animation is dropped, so that a new
    // animation begins where the bar stands on screen rather than at the old target.
    int32_t shown = lvgl_widgets::bar_shown_value(obj);
    b->cur_value = value;
    uint32_t t = lv_obj_get_style_anim_time(obj, LV_PART_MAIN);
    // At most one animation runs per bar. Resetting the state as well makes an unanimated change
    // show at once.
    lv_anim_del(&b->cur_value_anim, nullptr);
    b->cur_value_anim.anim_state = LV_BAR_ANIM_STATE_INV;
    if (anim == LV_ANIM_ON && t > 0) {
        b->cur_value_anim.anim_start = shown;
        b->cur_value_anim.anim_end = value;
        lv_anim_t a;
        lv_anim_init(&a);
        lv_anim_set_var(&a, &b->cur_value_anim);
        lv_anim_set_exec_cb(&a, anim_exec);
        lv_anim_set_values(&a, 0, LV_BAR_ANIM_STATE_END);
        lv_anim_set_time(&a, t);
        lv_anim_set_ready_cb(&a, anim_ready);
        lv_anim_start(&a);
    }
    lv_obj_invalidate(obj);
}

void lv_bar_set_start_value(lv_obj_t* obj, int32_t start_value, lv_anim_enable_t anim) {
    // The start value is not animated; it takes effect on the next redraw.
    LV_UNUSED(anim);
    lv_bar_t* b = as_bar(obj);
    if (b->mode != LV_BAR_MODE_RANGE) return;
    // The current value is the upper bound, so when both are to rise the value has to be set
    // first: with value 10, a start of 50 becomes 10.
    b->start_value = LV_CLAMP(b->min_value, start_value, b->cur_value);
    lv_obj_invalidate(obj);
}

void lv_bar_set_range(lv_obj_t* obj, int32_t min, int32_t max) {
    lv_bar_t* b = as_bar(obj);
    if (min > max) {
        int32_t t = min;
        min = max;
        max = t;
    }
    b->min_value = min;
    b->max_value = max;
    // The value is clamped before the start, because the start's upper bound is the new value.
    b->cur_value = LV_CLAMP(min, b->cur_value, max);
    b->start_value = LV_CLAMP(min, b->start_value, b->cur_value);
    lv_obj_invalidate(obj);
}

void lv_bar_set_mode(lv_obj_t* obj, lv_bar_mode_t mode) {
    lv_bar_t* b = as_bar(obj);
    b->mode = mode;
    // Leaving range mode discards the start; it is not restored on return.
    if (mode != LV_BAR_MODE_RANGE) b->start_value = b->min_value;
    lv_obj_invalidate(obj);
}

// The value last set, even while an animation still shows an earlier one.
int32_t lv_bar_get_value(const lv_obj_t* obj) {
    return as_bar(obj)->cur_value;
}
int32_t lv_bar_get_start_value(const lv_obj_t* obj) {
    const lv_bar_t* b = as_bar(obj);
    return b->mode == LV_BAR_MODE_RANGE ? b->start_value : b->min_value;
}
int32_t lv_bar_get_min_value(const lv_obj_t* obj) {
    return as_bar(obj)->min_value;
}
int32_t lv_bar_get_max_value(const lv_obj_t* obj) {
    return as_bar(obj)->max_value;
}
lv_bar_mode_t lv_bar_get_mode(lv_obj_t* obj) {
    return as_bar(obj)->mode;
}
