// Line widget: a polyline through points relative to the object's top-left corner.
#include "core/internal.h"

namespace {

// Draws straight segments between neighbouring points of an array that belongs to the caller.
// lv_line_set_points stores just the pointer and the count, and line_event reads the points again
// whenever it measures or draws, taking width, colour and opacity from the styles. The array must
// therefore outlive its use by the widget, and after changing it in place the setter has to be
// called again to get a new layout and repaint.
lv_line_t* as_line(const lv_obj_t* obj) {
    return reinterpret_cast<lv_line_t*>(const_cast<lv_obj_t*>(obj));
}

void line_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_CLICKABLE);
}

void line_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    if (lv_obj_event_base(class_p, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    if (e->target != obj) return;
    lv_line_t* l = as_line(obj);
    switch (e->code) {
        // Halving rounds down, so a pixel is added: a width of 5 gives 2 + 1 = 3.
        case LV_EVENT_REFR_EXT_DRAW_SIZE:
            // The line may stand out of the box by its half width.
            lv_event_set_ext_draw_size(
                e, (lv_coord_t)(lv_obj_get_style_line_width(obj, LV_PART_MAIN) / 2 + 1));
            break;
        case LV_EVENT_GET_SELF_SIZE: {
            lv_point_t* p = lv_event_get_self_size_info(e);
            // Starting from zero keeps the top-left corner in the box, so negative coordinates do
            // not enlarge it. Points (0,0) and (40,30) with a line width of 4 give 44x34; with no
            // points the size is just the line width each way.
            lv_coord_t w = 0, h = 0;
            for (uint16_t i = 0; i < l->point_num; ++i) {
                w = LV_MAX(w, l->point_array[i].x);
                h = LV_MAX(h, l->point_array[i].y);
            }
            lv_coord_t lw = lv_obj_get_style_line_width(obj, LV_PART_MAIN);
            p->x = (lv_coord_t)(w + lw);
            p->y = (lv_coord_t)(h + lw);
            break;
        }
        case LV_EVENT_DRAW_MAIN: {
            if (!l->point_array || l->point_num < 2) break;
            lv_draw_line_dsc_t dsc;
            lv_draw_line_dsc_init(&dsc);
            dsc.color = lv_obj_get_style_line_color(obj, LV_PART_MAIN);
            dsc.width = lv_obj_get_style_line_width(obj, LV_PART_MAIN);
            lv_opa_t opa = lv_obj_get_style_opa_recursive(obj, LV_PART_MAIN);
            dsc.opa =
                (lv_opa_t)((uint32_t)lv_obj_get_style_line_opa(obj, LV_PART_MAIN) * opa / 255);
            // Each segment is drawn on its own, so round ends also round the joints between
            // segments.
            dsc.round_start = dsc.round_end = lv_obj_get_style_line_rounded(obj, LV_PART_MAIN);
            lv_coord_t h = lv_obj_get_height(obj);
            // The last point only ends a segment, so 4 points make 3 segments.
            for (uint16_t i = 0; i + 1 < l->point_num; ++i) {
                // These are copies, so the flip below leaves the caller's array untouched.
                lv_point_t a = l->point_array[i], b = l->point_array[i + 1];
                if (l->y_inv) {
                    // The flip uses the object's height, not the extent of the points: with a
                    // height of 50, y = 10 becomes 40. Resizing the object therefore moves an
                    // inverted line.
                    a.y = (lv_coord_t)(h - a.y);
                    b.y = (lv_coord_t)(h - b.y);
                }
                lv_point_t p1{(lv_coord_t)(obj->coords.x1 + a.x),
                              (lv_coord_t)(obj->coords.y1 + a.y)};
                lv_point_t p2{(lv_coord_t)(obj->coords.x1 + b.x),
                              (lv_coord_t)(obj->coords.y1 + b.y)};
                lv_draw_line(lv_event_get_draw_ctx(e), &dsc, &p1, &p2);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace

const lv_obj_class_t lv_line_class = {
    &lv_obj_class,
    line_constructor,
    nullptr,
    line_event,
    LV_SIZE_CONTENT,
    LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_INHERIT,
    LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    sizeof(lv_line_t),
};

lv_obj_t* lv_line_create(lv_obj_t* parent) {
    lv_obj_t* obj = lv_obj_class_create_obj(&lv_line_class, parent);
    lv_obj_class_init_obj(obj);
    return obj;
}

void lv_line_set_points(lv_obj_t* obj, const lv_point_t points[], uint16_t point_num) {
    lv_line_t* l = as_line(obj);
    l->point_array = points;
    l->point_num = point_num;
    lvgl_core::mark_layout_dirty(obj);
    lv_obj_invalidate(obj);
}

// Inversion does not enter the self size, so a repaint is enough and no new layout is requested.
void lv_line_set_y_invert(lv_obj_t* obj, bool en) {
    as_line(obj)->y_inv = en;
    lv_obj_invalidate(obj);
}
