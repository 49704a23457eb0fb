// Slider: a bar with a knob at the end of the indicator. Pressing or dragging moves the value
// to the pointer; in the encoder's edit mode LEFT/RIGHT step it by one.
#include "core/internal.h"
#include "widgets/bar_internal.h"

namespace {

// Draws a bar's knob and turns pointer drags and arrow keys into values of the bar, which keeps
// the range and the current value. Drags go from the events through set_value_from_point to
// lv_bar_set_value, while keys step the value directly. Both send LV_EVENT_VALUE_CHANGED when the
// value differs afterwards. The dragging flag spans PRESSED to RELEASED or PRESS_LOST and gates
// the pointer path. Drawing works out the knob from the bar's indicator area, so the knob has no
// position of its own to keep in step.
lv_slider_t* as_slider(const lv_obj_t* obj) {
    return reinterpret_cast<lv_slider_t*>(const_cast<lv_obj_t*>(obj));
}

// The longer side sets the direction, and a square counts as horizontal. The knob is a square with
// the side of the shorter dimension, then widened by the KNOB part's padding.
void knob_area(lv_obj_t* obj, lv_area_t* out) {
    lv_area_t ind;
    lvgl_widgets::bar_indicator_area(obj, &ind);
    bool hor = lv_obj_get_width(obj) >= lv_obj_get_height(obj);
    lv_slider_t* s = as_slider(obj);
    if (hor) {
        lv_coord_t size = lv_obj_get_height(obj);
        // In symmetrical mode a negative value makes the indicator run left from zero, so its
        // moving end is x1 instead of x2.
        bool at_start =
            s->bar.mode == LV_BAR_MODE_SYMMETRICAL && lvgl_widgets::bar_shown_value(obj) < 0;
        // With ind.x2 = 99 and a height of 20, cx is 100 and the knob covers 90 to 109. Areas
        // include both end pixels, hence the - 1 below.
        lv_coord_t cx = at_start ? ind.x1 : (lv_coord_t)(ind.x2 + 1);
        out->x1 = (lv_coord_t)(cx - size / 2);
        out->x2 = (lv_coord_t)(out->x1 + size - 1);
        out->y1 = obj->coords.y1;
        out->y2 = obj->coords.y2;
    } else {
        lv_coord_t size = lv_obj_get_width(obj);
        lv_coord_t cy = ind.y1;
        out->y1 = (lv_coord_t)(cy - size / 2);
        out->y2 = (lv_coord_t)(out->y1 + size - 1);
        out->x1 = obj->coords.x1;
        out->x2 = obj->coords.x2;
    }
    out->x1 -= lv_obj_get_style_pad_left(obj, LV_PART_KNOB);
    out->x2 += lv_obj_get_style_pad_right(obj, LV_PART_KNOB);
    out->y1 -= lv_obj_get_style_pad_top(obj, LV_PART_KNOB);
    out->y2 += lv_obj_get_style_pad_bottom(obj, LV_PART_KNOB);
}

// Maps a point to a value along the track inside the MAIN padding. The 64-bit product keeps a
// large range from overflowing, and adding half the length rounds to the nearest step. For a range
// of 0 to 100, w = 200 and a point 50 pixels in, (50 * 100 + 100) / 200 gives 25.
void set_value_from_point(lv_obj_t* obj, const lv_point_t& p) {
    lv_bar_t* b = &as_slider(obj)->bar;
    bool hor = lv_obj_get_width(obj) >= lv_obj_get_height(obj);
    int32_t range = b->max_value - b->min_value;
    int32_t v;
    if (hor) {
        lv_coord_t x1 = obj->coords.x1 + lv_obj_get_style_pad_left(obj, LV_PART_MAIN);
        lv_coord_t w = lv_obj_get_width(obj) - lv_obj_get_style_pad_left(obj, LV_PART_MAIN) -
                       lv_obj_get_style_pad_right(obj, LV_PART_MAIN);
        // Padding can use up the whole width; this also keeps the division below from dividing by
        // zero.
        if (w <= 0) return;
        v = b->min_value + (int32_t)(((int64_t)(p.x - x1) * range + w / 2) / w);
    } else {
        // The vertical track is measured upwards from its bottom edge, so a higher point gives a
        // larger value.
        lv_coord_t y2 = obj->coords.y2 - lv_obj_get_style_pad_bottom(obj, LV_PART_MAIN);
        lv_coord_t h = lv_obj_get_height(obj) - lv_obj_get_style_pad_top(obj, LV_PART_MAIN) -
                       lv_obj_get_style_pad_bottom(obj, LV_PART_MAIN);
        if (h <= 0) return;
        v = b->min_value + (int32_t)(((int64_t)(y2 - p.y) * range + h / 2) / h);
    }
    // The pointer may leave the track while dragging, so the result is held to the range.
    v = LV_CLAMP(b->min_value, v, b->max_value);
    // PRESSING repeats while the pointer is held; without this test a still finger would send a
    // stream of change events.
    if (v == b->cur_value) return;
    lv_bar_set_value(obj, v, LV_ANIM_OFF);
    lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
}

void slider_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    // A drag has to move the knob, so neither the slider nor a parent it would chain to may take
    // it as scrolling.
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLL_CHAIN | LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_add_flag(obj, LV_OBJ_FLAG_SCROLL_ON_FOCUS);
    lv_obj_set_ext_click_area(obj, LV_DPI_DEF / 10);
}

void slider_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    if (lv_obj_event_base(class_p, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    // Events that reach the slider from another target are dropped, apart from the main draw.
    if (e->target != obj && e->code != LV_EVENT_DRAW_MAIN) return;
    lv_slider_t* s = as_slider(obj);
    switch (e->code) {
        case LV_EVENT_PRESSED:
            // Any press sets the flag, an encoder's too; the pointer test comes in PRESSING.
            s->dragging = 1;
            break;
        case LV_EVENT_PRESSING: {
            lv_indev_t* indev = lv_indev_get_act();
            if (!s->dragging || !indev || lv_indev_get_type(indev) != LV_INDEV_TYPE_POINTER) break;
            lv_point_t p;
            lv_indev_get_point(indev, &p);
            set_value_from_point(obj, p);
            break;
        }
        case LV_EVENT_RELEASED:
        case LV_EVENT_PRESS_LOST: {
            // Both endings clear the flag, but only RELEASED can go on to leave edit mode.
            s->dragging = 0;
            // With the encoder, a push on an edited slider gives editing back, unless the group
            // has nothing else to move to.
            lv_indev_t* indev = lv_indev_get_act();
            lv_group_t* g = lv_obj_get_group(obj);
            if (e->code == LV_EVENT_RELEASED && indev &&
                lv_indev_get_type(indev) == LV_INDEV_TYPE_ENCODER && lv_group_get_editing(g) &&
                lv_group_get_obj_count(g) > 1)
                lv_group_set_editing(g, false);
            break;
        }
        case LV_EVENT_KEY: {
            uint32_t key = lv_event_get_key(e);
            int32_t v = lv_bar_get_value(obj);
            if (key == LV_KEY_RIGHT || key == LV_KEY_UP)
                v++;
            else if (key == LV_KEY_LEFT || key == LV_KEY_DOWN)
                v--;
            else
                break;
            // The value is read back after setting, so a step that the bar does not take, as at
            // the end of the range, sends no event.
            int32_t before = lv_bar_get_value(obj);
            lv_bar_set_value(obj, v, LV_ANIM_ON);
            if (lv_bar_get_value(obj) != before)
                lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
            break;
        }
        case LV_EVENT_REFR_EXT_DRAW_SIZE: {
            lv_coord_t pad = LV_MAX(LV_MAX(lv_obj_get_style_pad_left(obj, LV_PART_KNOB),
                                           lv_obj_get_style_pad_right(obj, LV_PART_KNOB)),
                                    LV_MAX(lv_obj_get_style_pad_top(obj, LV_PART_KNOB),
                                           lv_obj_get_style_pad_bottom(obj, LV_PART_KNOB)));
            // At the end of the track half of the knob lies outside the object. A slider 20 high
            // with a largest knob padding of 4 asks for 4 + 10 + 1 = 15 extra pixels.
            lv_coord_t half = LV_MAX(lv_obj_get_width(obj), lv_obj_get_height(obj)) > 0
                                  ? LV_MIN(lv_obj_get_width(obj), lv_obj_get_height(obj)) / 2
                                  : 0;
            lv_event_set_ext_draw_size(e, (lv_coord_t)(LV_MAX(pad, 0) + half + 1));
            break;
        }
        case LV_EVENT_SIZE_CHANGED:
            // The extra size depends on the shorter side, so it has to be worked out again after a
            // resize.
            lv_obj_refresh_ext_draw_size(obj);
            break;
        case LV_EVENT_DRAW_MAIN: {
            lv_area_t k;
            knob_area(obj, &k);
            // The stored area is that of the last draw, not of a value set since then.
            s->right_knob_area = k;
            lv_draw_rect_dsc_t dsc;
            lvgl_core::init_draw_rect_dsc(obj, LV_PART_KNOB, &dsc);
            lv_draw_rect(lv_event_get_draw_ctx(e), &dsc, &k);
            break;
        }
        default:
            break;
    }
}

}  // namespace

// The instance size must be that of lv_slider_t, since as_slider casts the object to it.
// EDITABLE_TRUE lets an encoder enter the edit mode in which the arrow keys arrive.
const lv_obj_class_t lv_slider_class = {
    &lv_bar_class,
    slider_constructor,
    nullptr,
    slider_event,
    0,
    0,
    LV_OBJ_CLASS_EDITABLE_TRUE,
    LV_OBJ_CLASS_GROUP_DEF_TRUE,
    sizeof(lv_slider_t),
};

lv_obj_t* lv_slider_create(lv_obj_t* parent) {
    lv_obj_t* obj = lv_obj_class_create_obj(&lv_slider_class, parent);
    lv_obj_class_init_obj(obj);
    return obj;
}

// True between a press and its release or loss, even if the value has not moved.
bool lv_slider_is_dragged(const lv_obj_t* obj) {
    return as_slider(obj)->dragging;
}
