// Drawing of the object tree: each object draws itself, then its children clipped to it, then
// what goes on top (scrollbars, a border drawn after the children).
#include "core/internal.h"

namespace {

// Without a filter, a callback or any filter opacity, the colour passes through unchanged.
lv_color_t filtered(lv_color_t c, const lv_color_filter_dsc_t* f, lv_opa_t opa) {
    if (!f || !f->filter_cb || opa == 0) return c;
    return f->filter_cb(f, c, opa);
}

// Multiplies two opacities, with 255 as full, and rounds to the nearest step: 200 and 127 give
// (25400 + 127) / 255 = 100, where plain division would give 99. From LV_OPA_MAX upwards the
// second counts as full and the first is returned as it is.
lv_opa_t scale(lv_opa_t a, lv_opa_t opa) {
    return opa >= LV_OPA_MAX ? a : (lv_opa_t)(((uint32_t)a * opa + 127) / 255);
}

}  // namespace

// Starts from the library defaults and reads the details of a feature only when its opacity,
// source or width says it is present; otherwise those fields keep their defaults.
void lvgl_core::init_draw_rect_dsc(lv_obj_t* obj, lv_part_t part, lv_draw_rect_dsc_t* dsc) {
    lv_draw_rect_dsc_init(dsc);
    dsc->radius = lv_obj_get_style_radius(obj, part);
    // This opacity takes in the object's parents, so it is scaled into each part's own opacity
    // below.
    lv_opa_t opa = lv_obj_get_style_opa_recursive(obj, part);
    const lv_color_filter_dsc_t* f = lv_obj_get_style_color_filter_dsc(obj, part);
    lv_opa_t fopa = lv_obj_get_style_color_filter_opa(obj, part);

    dsc->bg_opa = scale(lv_obj_get_style_bg_opa(obj, part), opa);
    if (dsc->bg_opa > LV_OPA_MIN) {
        dsc->bg_color = filtered(lv_obj_get_style_bg_color(obj, part), f, fopa);
        dsc->bg_grad_dir = lv_obj_get_style_bg_grad_dir(obj, part);
        dsc->bg_grad_color = filtered(lv_obj_get_style_bg_grad_color(obj, part), f, fopa);
    }
    dsc->bg_img_src = lv_obj_get_style_bg_img_src(obj, part);
    if (dsc->bg_img_src) {
        dsc->bg_img_opa = scale(lv_obj_get_style_bg_img_opa(obj, part), opa);
        dsc->bg_img_recolor = lv_obj_get_style_bg_img_recolor(obj, part);
        dsc->bg_img_recolor_opa = lv_obj_get_style_bg_img_recolor_opa(obj, part);
        dsc->bg_img_tiled = lv_obj_get_style_bg_img_tiled(obj, part);
    }
    dsc->border_width = lv_obj_get_style_border_width(obj, part);
    if (dsc->border_width) {
        dsc->border_opa = scale(lv_obj_get_style_border_opa(obj, part), opa);
        dsc->border_color = filtered(lv_obj_get_style_border_color(obj, part), f, fopa);
        dsc->border_side = lv_obj_get_style_border_side(obj, part);
        dsc->border_post = lv_obj_get_style_border_post(obj, part);
    }
    dsc->outline_width = lv_obj_get_style_outline_width(obj, part);
    if (dsc->outline_width) {
        dsc->outline_opa = scale(lv_obj_get_style_outline_opa(obj, part), opa);
        dsc->outline_color = filtered(lv_obj_get_style_outline_color(obj, part), f, fopa);
        dsc->outline_pad = lv_obj_get_style_outline_pad(obj, part);
    }
    dsc->shadow_width = lv_obj_get_style_shadow_width(obj, part);
    if (dsc->shadow_width) {
        dsc->shadow_opa = scale(lv_obj_get_style_shadow_opa(obj, part), opa);
        dsc->shadow_color = filtered(lv_obj_get_style_shadow_color(obj, part), f, fopa);
        dsc->shadow_ofs_x = lv_obj_get_style_shadow_ofs_x(obj, part);
        dsc->shadow_ofs_y = lv_obj_get_style_shadow_ofs_y(obj, part);
        dsc->shadow_spread = lv_obj_get_style_shadow_spread(obj, part);
    }
}

// Draws depth first, narrowing ctx->clip_area on the way down. The clip areas live on this call's
// stack, so the context must get the caller's pointer back before returning.
void lvgl_core::draw_obj_tree(lv_draw_ctx_t* ctx, lv_obj_t* obj) {
    if (obj->flags & LV_OBJ_FLAG_HIDDEN) return;
    lv_coord_t ext = obj->data->ext_draw_size;
    // Widened by the extra draw size so that outline and shadow are not cut off: x from 10 to 20
    // with a margin of 11 becomes -1 to 31.
    lv_area_t area{(lv_coord_t)(obj->coords.x1 - ext), (lv_coord_t)(obj->coords.y1 - ext),
                   (lv_coord_t)(obj->coords.x2 + ext), (lv_coord_t)(obj->coords.y2 + ext)};
    const lv_area_t* parent_clip = ctx->clip_area;
    lv_area_t clip;
    if (!_lv_area_intersect(&clip, &area, parent_clip)) return;

    ctx->clip_area = &clip;
    lv_event_send(obj, LV_EVENT_DRAW_MAIN_BEGIN, ctx);
    lv_event_send(obj, LV_EVENT_DRAW_MAIN, ctx);
    lv_event_send(obj, LV_EVENT_DRAW_MAIN_END, ctx);

    lv_area_t child_clip;
    // Children are normally clipped to the bare coordinates, without the margin, so they cannot
    // paint over the parent's shadow. With the overflow flag they get the caller's clip instead,
    // and the comma expression yields true because that clip was already found to overlap.
    bool overflow = obj->flags & LV_OBJ_FLAG_OVERFLOW_VISIBLE;
    if (overflow ? (child_clip = *parent_clip, true)
                 : _lv_area_intersect(&child_clip, &obj->coords, parent_clip)) {
        ctx->clip_area = &child_clip;
        for (size_t i = 0; i < obj->data->children.size(); ++i)
            draw_obj_tree(ctx, obj->data->children[i]);
    }

    // Back to the wider clip, since the child clip may be smaller or, if nothing intersected,
    // never set.
    ctx->clip_area = &clip;
    lv_event_send(obj, LV_EVENT_DRAW_POST_BEGIN, ctx);
    lv_event_send(obj, LV_EVENT_DRAW_POST, ctx);
    lv_event_send(obj, LV_EVENT_DRAW_POST_END, ctx);
    ctx->clip_area = parent_clip;
}

// Called from the DRAW_POST handler, so the bars lie over the children. An area of size 0 means
// there is no bar in that direction.
void lvgl_core::draw_scrollbars(lv_draw_ctx_t* ctx, lv_obj_t* obj) {
    lv_area_t hor, ver;
    lv_obj_get_scrollbar_area(obj, &hor, &ver);
    if (lv_area_get_size(&hor) == 0 && lv_area_get_size(&ver) == 0) return;
    lv_draw_rect_dsc_t dsc;
    init_draw_rect_dsc(obj, LV_PART_SCROLLBAR, &dsc);
    if (dsc.bg_opa <= LV_OPA_MIN && dsc.border_opa <= LV_OPA_MIN) return;
    if (lv_area_get_size(&hor)) lv_draw_rect(ctx, &dsc, &hor);
    if (lv_area_get_size(&ver)) lv_draw_rect(ctx, &dsc, &ver);
}
