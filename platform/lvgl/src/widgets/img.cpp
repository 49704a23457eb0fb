// Image widget: shows a source at its own size (tiled over a larger object), or rotated and
// zoomed about its pivot.
#include "core/internal.h"

// Keeps a picture source together with its size, offset, angle, zoom and pivot, and answers
// measuring, hit-test and drawing events from those stored fields. lv_img_set_src reads the
// picture header through the decoder and caches the size, so img_event can measure without
// decoding. The angle, zoom and pivot setters repaint the old extent, store the value, then use
// changed() to recompute the extra draw margin and repaint the new extent. Drawing splits on
// transformed(): either one rotated or zoomed picture, or a grid of copies at 1:1.
void lvgl_core_img_transformed_area(const lv_area_t* coords, int16_t angle, uint16_t zoom,
                                    const lv_point_t* pivot, lv_area_t* out);

namespace {

lv_img_t* as_img(const lv_obj_t* obj) {
    return reinterpret_cast<lv_img_t*>(const_cast<lv_obj_t*>(obj));
}

// Zoom needs a start value here because transformed() would take a zero zoom for a scaled picture.
// The advanced hit-test flag makes LVGL send LV_EVENT_HIT_TEST, which img_event answers.
void img_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_img_t* img = as_img(obj);
    img->zoom = LV_IMG_ZOOM_NONE;
    img->antialias = 1;
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_CLICKABLE | LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_add_flag(obj, LV_OBJ_FLAG_ADV_HITTEST);
}

bool transformed(const lv_img_t* img) {
    return img->angle != 0 || img->zoom != LV_IMG_ZOOM_NONE;
}

void img_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    if (lv_obj_event_base(class_p, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    // An event bubbling up from a child has another target and must not measure or draw this
    // image.
    if (e->target != obj) return;
    lv_img_t* img = as_img(obj);
    switch (e->code) {
        case LV_EVENT_GET_SELF_SIZE: {
            lv_point_t* p = lv_event_get_self_size_info(e);
            p->x = img->w;
            p->y = img->h;
            break;
        }
        case LV_EVENT_REFR_EXT_DRAW_SIZE:
            if (transformed(img) && img->src) {
                lv_area_t a{0, 0, (lv_coord_t)(img->w - 1), (lv_coord_t)(img->h - 1)}, t;
                lvgl_core_img_transformed_area(&a, (int16_t)img->angle, img->zoom, &img->pivot, &t);
                // The area t is relative to the picture's corner, so each term is the overhang on
                // one side. For a 100x50 object and t = (25,-25)..(74,74) the terms are -25, 25,
                // -26 and 24, and the margin becomes 25 + 1 = 26. The added 1 matters on the far
                // sides: x2 = 100 on a width of 100 gives 0, although column 100 is already
                // outside.
                lv_coord_t ext =
                    LV_MAX(LV_MAX(-t.x1, -t.y1),
                           LV_MAX(t.x2 - lv_obj_get_width(obj), t.y2 - lv_obj_get_height(obj)));
                lv_event_set_ext_draw_size(e, (lv_coord_t)LV_MAX(0, ext + 1));
            }
            break;
        // The margin is measured against the object's width and height, so a resize makes the old
        // one stale.
        case LV_EVENT_SIZE_CHANGED:
            lv_obj_refresh_ext_draw_size(obj);
            break;
        case LV_EVENT_HIT_TEST: {
            lv_hit_test_info_t* info = lv_event_get_hit_test_info(e);
            info->res = _lv_area_is_point_on(&obj->coords, info->point, 0);
            break;
        }
        case LV_EVENT_DRAW_MAIN: {
            // A zero width or height must stop here, since the tiling loops step by these values
            // and would not advance.
            if (!img->src || img->w <= 0 || img->h <= 0) break;
            lv_draw_img_dsc_t dsc;
            lv_draw_img_dsc_init(&dsc);
            lv_opa_t opa = lv_obj_get_style_opa_recursive(obj, LV_PART_MAIN);
            dsc.opa = (lv_opa_t)((uint32_t)lv_obj_get_style_img_opa(obj, LV_PART_MAIN) * opa / 255);
            dsc.recolor = lv_obj_get_style_img_recolor(obj, LV_PART_MAIN);
            dsc.recolor_opa = lv_obj_get_style_img_recolor_opa(obj, LV_PART_MAIN);
            dsc.angle = (int16_t)img->angle;
            dsc.zoom = img->zoom;
            dsc.pivot = img->pivot;
            dsc.antialias = img->antialias;
            lv_draw_ctx_t* ctx = lv_event_get_draw_ctx(e);
            lv_area_t a{(lv_coord_t)(obj->coords.x1 + img->offset.x),
                        (lv_coord_t)(obj->coords.y1 + img->offset.y), 0, 0};
            // The untransformed box is passed on with angle, zoom and pivot in the descriptor. The
            // clip is not narrowed to the object, so the picture can reach into the extra draw
            // margin.
            if (transformed(img)) {
                a.x2 = (lv_coord_t)(a.x1 + img->w - 1);
                a.y2 = (lv_coord_t)(a.y1 + img->h - 1);
                lv_draw_img(ctx, &dsc, &a, img->src);
                break;
            }
            // At 1:1 the picture repeats over an object larger than itself.
            lv_area_t clip;
            // Narrowing the clip to the object cuts the last tiles: a 100-wide picture at offset 0
            // in a 250-wide object is drawn at 0, 100 and 200, and the third copy ends at column
            // 249.
            if (!_lv_area_intersect(&clip, &obj->coords, ctx->clip_area)) break;
            const lv_area_t* saved = ctx->clip_area;
            ctx->clip_area = &clip;
            for (lv_coord_t y = a.y1; y <= obj->coords.y2; y = (lv_coord_t)(y + img->h))
                for (lv_coord_t x = a.x1; x <= obj->coords.x2; x = (lv_coord_t)(x + img->w)) {
                    lv_area_t t{x, y, (lv_coord_t)(x + img->w - 1), (lv_coord_t)(y + img->h - 1)};
                    lv_draw_img(ctx, &dsc, &t, img->src);
                }
            // The clip lives on this stack frame, so the context must get its old pointer back
            // before the handler returns.
            ctx->clip_area = saved;
            break;
        }
        default:
            break;
    }
}

// LVGL includes the extra draw size in the invalidated area. The first call therefore covers the
// old margin and the second the new one; without both, a shrinking or growing picture leaves stale
// pixels.
void changed(lv_obj_t* obj) {
    lv_obj_invalidate(obj);
    lv_obj_refresh_ext_draw_size(obj);
    lv_obj_invalidate(obj);
}

}  // namespace

const lv_obj_class_t lv_img_class = {
    &lv_obj_class,
    img_constructor,
    nullptr,
    img_event,
    LV_SIZE_CONTENT,
    LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_INHERIT,
    LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    sizeof(lv_img_t),
};

lv_obj_t* lv_img_create(lv_obj_t* parent) {
    lv_obj_t* obj = lv_obj_class_create_obj(&lv_img_class, parent);
    lv_obj_class_init_obj(obj);
    return obj;
}

void lv_img_set_src(lv_obj_t* obj, const void* src) {
    lv_img_t* img = as_img(obj);
    lv_obj_invalidate(obj);
    lv_img_header_t h{};
    // A null or unreadable source leaves a 0x0 image that draws nothing; pivot, angle and zoom
    // keep their values.
    if (!src || lv_img_decoder_get_info(src, &h) != LV_RES_OK) {
        img->src = nullptr;
        img->w = img->h = 0;
    } else {
        img->src = src;
        img->src_type = lv_img_src_get_type(src);
        img->cf = h.cf;
        img->w = (lv_coord_t)h.w;
        img->h = (lv_coord_t)h.h;
        // Each new source moves the pivot to its centre, (50, 25) for 101x50, so a custom pivot
        // has to be set after the source.
        img->pivot = {(lv_coord_t)(img->w / 2), (lv_coord_t)(img->h / 2)};
    }
    lvgl_core::mark_layout_dirty(obj);
    changed(obj);
}

void lv_img_set_offset_x(lv_obj_t* obj, lv_coord_t x) {
    as_img(obj)->offset.x = x;
    lv_obj_invalidate(obj);
}
void lv_img_set_offset_y(lv_obj_t* obj, lv_coord_t y) {
    as_img(obj)->offset.y = y;
    lv_obj_invalidate(obj);
}

// Angles are in tenths of a degree and are stored in 0..3599: -900 becomes 2700, and 3600 becomes
// 0, which counts as not rotated.
void lv_img_set_angle(lv_obj_t* obj, int16_t angle) {
    int32_t a = angle % 3600;
    if (a < 0) a += 3600;
    lv_obj_invalidate(obj);
    as_img(obj)->angle = (uint16_t)a;
    changed(obj);
}

void lv_img_set_pivot(lv_obj_t* obj, lv_coord_t x, lv_coord_t y) {
    lv_obj_invalidate(obj);
    as_img(obj)->pivot = {x, y};
    changed(obj);
}

// LVGL's 1:1 zoom is 256, so 512 doubles the picture. Zero is raised to 1, so this setter never
// stores a zero scale.
void lv_img_set_zoom(lv_obj_t* obj, uint16_t zoom) {
    lv_obj_invalidate(obj);
    as_img(obj)->zoom = zoom == 0 ? 1 : zoom;
    changed(obj);
}

void lv_img_set_antialias(lv_obj_t* obj, bool antialias) {
    as_img(obj)->antialias = antialias;
}
const void* lv_img_get_src(lv_obj_t* obj) {
    return as_img(obj)->src;
}
uint16_t lv_img_get_angle(lv_obj_t* obj) {
    return as_img(obj)->angle;
}
void lv_img_get_pivot(lv_obj_t* obj, lv_point_t* pivot) {
    *pivot = as_img(obj)->pivot;
}
uint16_t lv_img_get_zoom(lv_obj_t* obj) {
    return as_img(obj)->zoom;
}
