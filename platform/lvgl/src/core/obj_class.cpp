// The base object class: default flags and the behaviour every object shares (pressed,
// checked and focused states, drawing of the main rectangle and the scrollbars).
#include "core/internal.h"

namespace {

void obj_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    // A plain assignment, so flags set on the object before this point are lost.
    obj->flags = LV_OBJ_FLAG_CLICKABLE | LV_OBJ_FLAG_SNAPPABLE | LV_OBJ_FLAG_CLICK_FOCUSABLE |
                 LV_OBJ_FLAG_SCROLLABLE | LV_OBJ_FLAG_SCROLL_ELASTIC | LV_OBJ_FLAG_SCROLL_MOMENTUM |
                 LV_OBJ_FLAG_SCROLL_WITH_ARROW;
    // An object without a parent has nothing to pass scrolling or gestures on to, so only children
    // get these flags.
    if (obj->parent)
        obj->flags |=
            LV_OBJ_FLAG_PRESS_LOCK | LV_OBJ_FLAG_SCROLL_CHAIN | LV_OBJ_FLAG_GESTURE_BUBBLE;
}

// Returns how far the outline and shadow reach beyond the object's coordinates: the larger of the
// two, not their sum, since they overlap. With a shadow of width 10, spread 2 and offsets -3 and
// 1, the shadow needs 10 / 2 + 1 + 2 + 3 = 11; an outline of width 2 and pad 4 needs 6, so the
// result is 11.
lv_coord_t ext_draw_size_of(lv_obj_t* obj) {
    lv_coord_t s = 0;
    lv_coord_t ow = lv_obj_get_style_outline_width(obj, LV_PART_MAIN);
    if (ow > 0 && lv_obj_get_style_outline_opa(obj, LV_PART_MAIN) > LV_OPA_MIN)
        s = LV_MAX(s, ow + lv_obj_get_style_outline_pad(obj, LV_PART_MAIN));
    lv_coord_t sw = lv_obj_get_style_shadow_width(obj, LV_PART_MAIN);
    if (sw > 0 && lv_obj_get_style_shadow_opa(obj, LV_PART_MAIN) > LV_OPA_MIN) {
        lv_coord_t sh = sw / 2 + 1 + lv_obj_get_style_shadow_spread(obj, LV_PART_MAIN);
        // One margin serves all four sides, so the larger offset counts, whatever its sign.
        lv_coord_t ofs = LV_MAX(LV_ABS(lv_obj_get_style_shadow_ofs_x(obj, LV_PART_MAIN)),
                                LV_ABS(lv_obj_get_style_shadow_ofs_y(obj, LV_PART_MAIN)));
        s = LV_MAX(s, sh + ofs);
    }
    return s;
}

void obj_event(const lv_obj_class_t*, lv_event_t* e) {
    lv_obj_t* obj = lv_event_get_current_target(e);
    // Bubbled input events belong to the object they started on.
    if (e->target != obj && e->code != LV_EVENT_DRAW_POST_END) return;
    switch (e->code) {
        case LV_EVENT_PRESSED:
            lv_obj_add_state(obj, LV_STATE_PRESSED);
            break;
        case LV_EVENT_RELEASED: {
            lv_obj_clear_state(obj, LV_STATE_PRESSED);
            lv_indev_t* indev = lv_indev_get_act();
            // A release that ends a scroll must not toggle a checkable object, so the active input
            // device is asked whether it was scrolling one.
            bool scrolled = indev && lv_indev_get_scroll_obj(indev) != nullptr;
            if ((obj->flags & LV_OBJ_FLAG_CHECKABLE) && !scrolled) {
                if (obj->state & LV_STATE_CHECKED)
                    lv_obj_clear_state(obj, LV_STATE_CHECKED);
                else
                    lv_obj_add_state(obj, LV_STATE_CHECKED);
                // Sent after the state has changed, so handlers that read the state see the new
                // value.
                lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
            }
            break;
        }
        case LV_EVENT_PRESS_LOST:
            lv_obj_clear_state(obj, LV_STATE_PRESSED);
            break;
        case LV_EVENT_KEY:
            if (obj->flags & LV_OBJ_FLAG_CHECKABLE) {
                uint32_t key = lv_event_get_key(e);
                // Keys set a definite state instead of toggling, so the old one is kept for
                // comparison: RIGHT on an object already checked sends no VALUE_CHANGED.
                bool was = obj->state & LV_STATE_CHECKED;
                if (key == LV_KEY_RIGHT || key == LV_KEY_UP)
                    lv_obj_add_state(obj, LV_STATE_CHECKED);
                else if (key == LV_KEY_LEFT || key == LV_KEY_DOWN)
                    lv_obj_clear_state(obj, LV_STATE_CHECKED);
                if (was != (bool)(obj->state & LV_STATE_CHECKED))
                    lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
            }
            break;
        case LV_EVENT_FOCUSED: {
            lv_state_t add = LV_STATE_FOCUSED;
            if (lv_group_get_editing(lv_obj_get_group(obj))) add |= LV_STATE_EDITED;
            // Focus given from code may come with no active input device; the type then falls back
            // to NONE and FOCUS_KEY is not added.
            lv_indev_t* indev = lv_indev_get_act();
            lv_indev_type_t t =
                indev ? lv_indev_get_type(indev) : (lv_indev_type_t)LV_INDEV_TYPE_NONE;
            if (t == LV_INDEV_TYPE_KEYPAD || t == LV_INDEV_TYPE_ENCODER) add |= LV_STATE_FOCUS_KEY;
            // Both marks are worked out anew on each focus, so those left from the last one are
            // dropped first. An object focused by keypad and then again by touch loses FOCUS_KEY.
            lv_state_t keep = (lv_state_t)(obj->state & ~(LV_STATE_FOCUS_KEY | LV_STATE_EDITED));
            obj->state = keep;  // settled below in one change
            lv_obj_add_state(obj, add);
            if (obj->flags & LV_OBJ_FLAG_SCROLL_ON_FOCUS)
                lv_obj_scroll_to_view_recursive(obj, LV_ANIM_OFF);
            break;
        }
        case LV_EVENT_DEFOCUSED:
            lv_obj_clear_state(obj, LV_STATE_FOCUSED | LV_STATE_EDITED | LV_STATE_FOCUS_KEY);
            break;
        case LV_EVENT_REFR_EXT_DRAW_SIZE:
            lv_event_set_ext_draw_size(e, ext_draw_size_of(obj));
            break;
        case LV_EVENT_DRAW_MAIN: {
            lv_draw_rect_dsc_t dsc;
            lvgl_core::init_draw_rect_dsc(obj, LV_PART_MAIN, &dsc);
            // A border marked as post is left out here and drawn in DRAW_POST instead, where it
            // lands on top of the children.
            if (dsc.border_post) dsc.border_opa = LV_OPA_TRANSP;
            lv_draw_rect(lv_event_get_draw_ctx(e), &dsc, &obj->coords);
            break;
        }
        case LV_EVENT_DRAW_POST: {
            lv_draw_ctx_t* ctx = lv_event_get_draw_ctx(e);
            lvgl_core::draw_scrollbars(ctx, obj);
            if (lv_obj_get_style_border_post(obj, LV_PART_MAIN)) {
                // Only the radius and border fields are copied from the full descriptor.
                // Background, outline and shadow stay transparent, because this runs after the
                // children are drawn and would paint over them.
                lv_draw_rect_dsc_t dsc;
                lv_draw_rect_dsc_init(&dsc);
                dsc.bg_opa = LV_OPA_TRANSP;
                dsc.outline_opa = LV_OPA_TRANSP;
                dsc.shadow_opa = LV_OPA_TRANSP;
                lv_draw_rect_dsc_t full;
                lvgl_core::init_draw_rect_dsc(obj, LV_PART_MAIN, &full);
                dsc.radius = full.radius;
                dsc.border_color = full.border_color;
                dsc.border_width = full.border_width;
                dsc.border_opa = full.border_opa;
                dsc.border_side = full.border_side;
                lv_draw_rect(ctx, &dsc, &obj->coords);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace

const lv_obj_class_t lv_obj_class = {
    nullptr,
    obj_constructor,
    nullptr,
    obj_event,
    LV_DPI_DEF,
    LV_DPI_DEF,
    LV_OBJ_CLASS_EDITABLE_FALSE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
    sizeof(lv_obj_t),
};

// Sends the address of s with the event, and handlers report the room they need through it; s
// stays 0 if none does. The stored value is what draw_obj_tree uses to widen the clip area, so a
// style change that moves the outline or shadow needs this call before it is drawn in full.
void lv_obj_refresh_ext_draw_size(lv_obj_t* obj) {
    lv_coord_t s = 0;
    lv_event_send(obj, LV_EVENT_REFR_EXT_DRAW_SIZE, &s);
    if (s != obj->data->ext_draw_size) {
        // Invalidated on both sides of the change: first with the old margin, so a shrinking
        // shadow is erased, then with the new one, so a growing shadow is drawn.
        lv_obj_invalidate(obj);
        obj->data->ext_draw_size = s;
        lv_obj_invalidate(obj);
    }
}

// Gives the value from the last refresh and does not work it out again.
lv_coord_t _lv_obj_get_ext_draw_size(const lv_obj_t* obj) {
    return obj->data->ext_draw_size;
}
