// Arc: angles in degrees, clockwise from the right, all shifted by the rotation. The indicator
// runs from the background's start to the value's angle (NORMAL), back from the end (REVERSE)
// or from the middle (SYMMETRICAL).
#include <cmath>

#include "core/internal.h"

namespace {

// The cast is unchecked, so obj must have been created as an arc. It also drops const, which lets
// the getters share it.
lv_arc_t* as_arc(const lv_obj_t* obj) {
    return reinterpret_cast<lv_arc_t*>(const_cast<lv_obj_t*>(obj));
}

// The remainder keeps the sign of a in C++, so -90 stays -90 and needs the added 360 to become
// 270. 360 itself becomes 0.
uint16_t norm(int32_t a) {
    a %= 360;
    return (uint16_t)(a < 0 ? a + 360 : a);
}

// Angles: starts lie in 0..359, ends are start + span (span 0..360), so 0..360 is the whole
// ring and an end may exceed 360.
int32_t span_of(int32_t start, int32_t end) {
    int32_t s = end - start;
    // An end before the start means the arc passes the zero angle: 135 to 45 is -90 and becomes
    // 270.
    while (s < 0)
        s += 360;
    // Exactly 360 is kept as the full ring; reducing it too would turn a full ring into an empty
    // one.
    if (s > 360) s %= 360;
    return s;
}

int32_t bg_span(const lv_arc_t* a) {
    return span_of(a->bg_angle_start, a->bg_angle_end);
}

// Recomputes the stored indicator angles from the value, range, mode and background. Whatever
// changes one of these must call it, and it overwrites angles set directly through
// lv_arc_set_angles and its siblings.
void value_update(lv_obj_t* obj) {
    lv_arc_t* a = as_arc(obj);
    int32_t range = a->max_value - a->min_value;
    // Equal limits would divide by zero below; with a range of 1 the angle comes out as 0.
    if (range <= 0) range = 1;
    int32_t span = bg_span(a);
    int32_t v = LV_CLAMP(a->min_value, a->value, a->max_value);
    // With the constructor's range and background, value 50 gives 50 * 270 / 100 = 135 degrees.
    // The product is taken in 64 bits.
    int32_t angle = (int32_t)((int64_t)(v - a->min_value) * span / range);
    switch (a->type) {
        case LV_ARC_MODE_REVERSE:
            a->indic_angle_start = norm(a->bg_angle_start + angle);
            // The end is built from the normalised start, so it stays start + span even when the
            // start wrapped past 360.
            a->indic_angle_end = (uint16_t)(a->indic_angle_start + (span - angle));
            break;
        case LV_ARC_MODE_SYMMETRICAL: {
            // The indicator lies between the middle and the value, whichever comes first. With the
            // defaults, value 25 gives angle 67 against mid 135, so it runs from 202 to 270; value
            // 75 gives 202 and runs from 270 to 337.
            int32_t mid_value = (a->min_value + a->max_value) / 2;
            int32_t mid = span / 2;
            int32_t lo = v < mid_value ? angle : mid, hi = v < mid_value ? mid : angle;
            a->indic_angle_start = norm(a->bg_angle_start + lo);
            a->indic_angle_end = (uint16_t)(a->indic_angle_start + (hi - lo));
            break;
        }
        default:
            a->indic_angle_start = a->bg_angle_start;
            a->indic_angle_end = (uint16_t)(a->bg_angle_start + angle);
            break;
    }
    lv_obj_invalidate(obj);
}

// Drawing and pointer input both take the centre from here, so a touch is measured against the
// ring as drawn. The radius is half the shorter side of the content area.
void geometry(lv_obj_t* obj, lv_point_t* center, lv_coord_t* r) {
    lv_area_t c;
    lv_obj_get_content_coords(obj, &c);
    lv_coord_t w = lv_area_get_width(&c), h = lv_area_get_height(&c);
    *r = (lv_coord_t)(LV_MIN(w, h) / 2);
    center->x = (lv_coord_t)(c.x1 + w / 2);
    center->y = (lv_coord_t)(c.y1 + h / 2);
}

void draw_part(lv_event_t* e, lv_obj_t* obj, lv_part_t part, uint16_t start, uint16_t end) {
    lv_draw_arc_dsc_t dsc;
    lv_draw_arc_dsc_init(&dsc);
    dsc.color = lv_obj_get_style_arc_color(obj, part);
    dsc.width = lv_obj_get_style_arc_width(obj, part);
    lv_opa_t opa = lv_obj_get_style_opa_recursive(obj, LV_PART_MAIN);
    // The two opacities multiply: 128 and 128 give 128 * 128 / 255 = 64.
    dsc.opa = (lv_opa_t)((uint32_t)lv_obj_get_style_arc_opa(obj, part) * opa / 255);
    dsc.rounded = lv_obj_get_style_arc_rounded(obj, part);
    lv_point_t c;
    lv_coord_t r;
    geometry(obj, &c, &r);
    if (part == LV_PART_INDICATOR) {
        // The indicator's paddings pull it in from the background ring.
        r = (lv_coord_t)(r - LV_MAX(lv_obj_get_style_pad_left(obj, part),
                                    lv_obj_get_style_pad_top(obj, part)));
    }
    int32_t span = span_of(start, end);
    // The indicator's padding can use up the whole radius, and a zero span, such as the indicator
    // at the minimum in normal mode, has nothing to draw.
    if (r <= 0 || span == 0) return;
    // Rotation is added only here; the stored angles stay unrotated. The end is rebuilt from the
    // span, so a full ring starting at 135 is passed as 135..495 and does not collapse to nothing.
    uint16_t s = norm(start + as_arc(obj)->rotation);
    lv_draw_arc(lv_event_get_draw_ctx(e), &dsc, &c, (uint16_t)r, s, (uint16_t)(s + span));
}

void set_value_from_point(lv_obj_t* obj, const lv_point_t& p) {
    lv_arc_t* a = as_arc(obj);
    lv_point_t c;
    lv_coord_t r;
    geometry(obj, &c, &r);
    // Screen y grows downwards, so atan2 already runs clockwise from the right like the arc's
    // angles. A point straight above the centre gives -90; less the default start of 135 that is
    // -225, normalised to 135, which is value 50 of 0..100.
    double ang = std::atan2(p.y - c.y, p.x - c.x) * 180.0 / M_PI;
    int32_t deg = norm((int32_t)std::lround(ang) - a->rotation - a->bg_angle_start);
    int32_t span = bg_span(a);
    // With a span of 270, 300 is 30 past the end and 60 before the start, so it snaps to the end;
    // 330 snaps to the start.
    if (deg > span) deg = (deg - span < 360 - deg) ? span : 0;  // outside: the nearer end
    int32_t v = a->min_value + (int32_t)((int64_t)deg * (a->max_value - a->min_value) / span);
    // A held pointer keeps calling this, so an unchanged value must return before the event is
    // sent.
    if (v == a->value) return;
    lv_arc_set_value(obj, (int16_t)v);
    lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
}

void arc_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_arc_t* a = as_arc(obj);
    a->bg_angle_start = 135;
    // Stored as 405, not 45, to keep the rule that an end is start plus span.
    a->bg_angle_end = 135 + 270;
    a->min_value = 0;
    a->max_value = 100;
    a->value = 0;
    a->chg_rate = 720;
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLLABLE | LV_OBJ_FLAG_SCROLL_CHAIN);
    lv_obj_add_flag(obj, LV_OBJ_FLAG_SCROLL_ON_FOCUS);
    value_update(obj);
}

void arc_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    // The base class handles the event first; if it does not report OK, the object must not be
    // touched any more.
    if (lv_obj_event_base(class_p, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    // Events that bubbled up from a child carry another target and must not move this arc.
    if (e->target != obj) return;
    lv_arc_t* a = as_arc(obj);
    switch (e->code) {
        case LV_EVENT_PRESSING: {
            lv_indev_t* indev = lv_indev_get_act();
            // Only pointers have a position to turn into an angle; keys arrive through
            // LV_EVENT_KEY.
            if (!indev || lv_indev_get_type(indev) != LV_INDEV_TYPE_POINTER) break;
            lv_point_t p;
            lv_indev_get_point(indev, &p);
            set_value_from_point(obj, p);
            break;
        }
        case LV_EVENT_KEY: {
            uint32_t key = lv_event_get_key(e);
            int32_t v = a->value;
            if (key == LV_KEY_RIGHT || key == LV_KEY_UP)
                v++;
            else if (key == LV_KEY_LEFT || key == LV_KEY_DOWN)
                v--;
            else
                break;
            int16_t before = a->value;
            lv_arc_set_value(obj, (int16_t)v);
            // The setter clamps, so a key press at a limit changes nothing and sends no event.
            if (a->value != before) lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
            break;
        }
        case LV_EVENT_DRAW_MAIN:
            // The background goes first so that the indicator lies on top of it.
            draw_part(e, obj, LV_PART_MAIN, a->bg_angle_start, a->bg_angle_end);
            draw_part(e, obj, LV_PART_INDICATOR, a->indic_angle_start, a->indic_angle_end);
            break;
        default:
            break;
    }
}

}  // namespace

const lv_obj_class_t lv_arc_class = {
    &lv_obj_class,
    arc_constructor,
    nullptr,
    arc_event,
    LV_DPI_DEF,
    LV_DPI_DEF,
    LV_OBJ_CLASS_EDITABLE_TRUE,
    LV_OBJ_CLASS_GROUP_DEF_TRUE,
    sizeof(lv_arc_t),
};

lv_obj_t* lv_arc_create(lv_obj_t* parent) {
    lv_obj_t* obj = lv_obj_class_create_obj(&lv_arc_class, parent);
    lv_obj_class_init_obj(obj);
    return obj;
}

// Moves the whole indicator: the span is measured before the start changes and the end is rebuilt
// from it, so 135..270 with a new start of 180 becomes 180..315.
void lv_arc_set_start_angle(lv_obj_t* obj, uint16_t start) {
    lv_arc_t* a = as_arc(obj);
    int32_t span = span_of(a->indic_angle_start, a->indic_angle_end);
    a->indic_angle_start = norm(start);
    a->indic_angle_end = (uint16_t)(a->indic_angle_start + span);
    lv_obj_invalidate(obj);
}
// An end before the start wraps round: start 270 with end 45 is a span of 135, stored as 405.
void lv_arc_set_end_angle(lv_obj_t* obj, uint16_t end) {
    lv_arc_t* a = as_arc(obj);
    a->indic_angle_end = (uint16_t)(a->indic_angle_start + span_of(a->indic_angle_start, end));
    lv_obj_invalidate(obj);
}
void lv_arc_set_angles(lv_obj_t* obj, uint16_t start, uint16_t end) {
    lv_arc_t* a = as_arc(obj);
    a->indic_angle_start = norm(start);
    a->indic_angle_end = (uint16_t)(a->indic_angle_start + span_of(start, end));
    lv_obj_invalidate(obj);
}
void lv_arc_set_bg_start_angle(lv_obj_t* obj, uint16_t start) {
    lv_arc_t* a = as_arc(obj);
    // The stored end may exceed 360, which span_of absorbs: a new start of 0 against a stored end
    // of 405 gives a span of 45.
    lv_arc_set_bg_angles(obj, start, a->bg_angle_end);
}
void lv_arc_set_bg_end_angle(lv_obj_t* obj, uint16_t end) {
    lv_arc_set_bg_angles(obj, as_arc(obj)->bg_angle_start, end);
}
void lv_arc_set_bg_angles(lv_obj_t* obj, uint16_t start, uint16_t end) {
    lv_arc_t* a = as_arc(obj);
    a->bg_angle_start = norm(start);
    a->bg_angle_end = (uint16_t)(a->bg_angle_start + span_of(start, end));
    // The indicator's angles are a share of the background's span, so they have to follow it.
    value_update(obj);
}
void lv_arc_set_rotation(lv_obj_t* obj, uint16_t rotation) {
    as_arc(obj)->rotation = norm(rotation);
    lv_obj_invalidate(obj);
}
void lv_arc_set_mode(lv_obj_t* obj, lv_arc_mode_t type) {
    as_arc(obj)->type = type;
    value_update(obj);
}
// Stores the clamped value and redraws but sends no VALUE_CHANGED; the input handlers above send
// it themselves.
void lv_arc_set_value(lv_obj_t* obj, int16_t value) {
    lv_arc_t* a = as_arc(obj);
    a->value = (int16_t)LV_CLAMP(a->min_value, value, a->max_value);
    value_update(obj);
}
void lv_arc_set_range(lv_obj_t* obj, int16_t min, int16_t max) {
    lv_arc_t* a = as_arc(obj);
    // Swapped limits are put in order, since the clamp below and the range in value_update need
    // min <= max.
    if (min > max) {
        int16_t t = min;
        min = max;
        max = t;
    }
    a->min_value = min;
    a->max_value = max;
    a->value = (int16_t)LV_CLAMP(min, a->value, max);
    // Needed even when the value survived the clamp, because the same value now lies at another
    // angle.
    value_update(obj);
}
void lv_arc_set_change_rate(lv_obj_t* obj, uint16_t rate) {
    as_arc(obj)->chg_rate = rate;
}
uint16_t lv_arc_get_angle_start(lv_obj_t* obj) {
    return as_arc(obj)->indic_angle_start;
}
uint16_t lv_arc_get_angle_end(lv_obj_t* obj) {
    return as_arc(obj)->indic_angle_end;
}
uint16_t lv_arc_get_bg_angle_start(lv_obj_t* obj) {
    return as_arc(obj)->bg_angle_start;
}
// Returned as stored, so it can exceed 360: a new arc reports 405.
uint16_t lv_arc_get_bg_angle_end(lv_obj_t* obj) {
    return as_arc(obj)->bg_angle_end;
}
int16_t lv_arc_get_value(const lv_obj_t* obj) {
    return as_arc(obj)->value;
}
int16_t lv_arc_get_min_value(const lv_obj_t* obj) {
    return as_arc(obj)->min_value;
}
int16_t lv_arc_get_max_value(const lv_obj_t* obj) {
    return as_arc(obj)->max_value;
}
lv_arc_mode_t lv_arc_get_mode(const lv_obj_t* obj) {
    return as_arc(obj)->type;
}
