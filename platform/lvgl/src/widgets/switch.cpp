// Switch: a checkable track; the indicator fills it when checked and the knob sits at the
// checked end.
#include "core/internal.h"

namespace {

// Sets up a checkable object and draws it as a track with a square knob. The handler changes no
// state itself: the CHECKABLE flag leaves toggling to the base object, and each draw reads
// LV_STATE_CHECKED anew.
void switch_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_add_flag(obj, LV_OBJ_FLAG_CHECKABLE | LV_OBJ_FLAG_SCROLL_ON_FOCUS);
}

void switch_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    if (lv_obj_event_base(class_p, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    if (e->code == LV_EVENT_REFR_EXT_DRAW_SIZE) {
        // Knob padding can push the knob past the track, so the largest of the four sides is
        // requested; negative padding counts as 0.
        lv_coord_t grow = LV_MAX(LV_MAX(lv_obj_get_style_pad_left(obj, LV_PART_KNOB),
                                        lv_obj_get_style_pad_right(obj, LV_PART_KNOB)),
                                 LV_MAX(lv_obj_get_style_pad_top(obj, LV_PART_KNOB),
                                        lv_obj_get_style_pad_bottom(obj, LV_PART_KNOB)));
        lv_event_set_ext_draw_size(e, LV_MAX(grow, 0));
        return;
    }
    if (e->code != LV_EVENT_DRAW_MAIN) return;
    lv_draw_ctx_t* ctx = lv_event_get_draw_ctx(e);
    bool checked = lv_obj_has_state(obj, LV_STATE_CHECKED);
    // The indicator covers the whole track and must be drawn before the knob, which would
    // otherwise be hidden.
    if (checked) {
        lv_draw_rect_dsc_t ind;
        lvgl_core::init_draw_rect_dsc(obj, LV_PART_INDICATOR, &ind);
        lv_draw_rect(ctx, &ind, &obj->coords);
    }
    lv_coord_t h = lv_obj_get_height(obj);
    lv_area_t k = obj->coords;
    // The knob's side is the track height h. On a track from x 0 to 39 with h = 20 it covers 20 to
    // 39 when checked and 0 to 19 when not.
    if (checked)
        k.x1 = (lv_coord_t)(k.x2 - h + 1);
    else
        k.x2 = (lv_coord_t)(k.x1 + h - 1);
    k.x1 -= lv_obj_get_style_pad_left(obj, LV_PART_KNOB);
    k.x2 += lv_obj_get_style_pad_right(obj, LV_PART_KNOB);
    k.y1 -= lv_obj_get_style_pad_top(obj, LV_PART_KNOB);
    k.y2 += lv_obj_get_style_pad_bottom(obj, LV_PART_KNOB);
    lv_draw_rect_dsc_t knob;
    lvgl_core::init_draw_rect_dsc(obj, LV_PART_KNOB, &knob);
    lv_draw_rect(ctx, &knob, &k);
}

}  // namespace

// Multiplying before dividing keeps precision: a DPI of 130 gives 52 by 30.
const lv_obj_class_t lv_switch_class = {
    &lv_obj_class,
    switch_constructor,
    nullptr,
    switch_event,
    (4 * LV_DPI_DEF) / 10,
    (4 * LV_DPI_DEF) / 17,
    LV_OBJ_CLASS_EDITABLE_INHERIT,
    LV_OBJ_CLASS_GROUP_DEF_TRUE,
    sizeof(lv_switch_t),
};

lv_obj_t* lv_switch_create(lv_obj_t* parent) {
    lv_obj_t* obj = lv_obj_class_create_obj(&lv_switch_class, parent);
    lv_obj_class_init_obj(obj);
    return obj;
}
