// Image button: a picture per state (left, middle tiled across, right). A state without a
// picture shows another one: PRESSED and DISABLED show RELEASED; CHECKED_RELEASED shows
// RELEASED; CHECKED_PRESSED tries CHECKED_RELEASED, then PRESSED, then RELEASED;
// CHECKED_DISABLED tries CHECKED_RELEASED, then RELEASED.
#include "core/internal.h"

namespace {

// Draws a button as a row of up to three pictures picked by the object's state flags. For its own
// events imgbtn_event works out the state afresh: state_of turns the flags into an index, fallback
// moves to another index if that one has no middle picture, and the three source arrays are read
// there for both measuring and drawing. lv_imgbtn_set_src fills the arrays and requests a new
// layout, while lv_imgbtn_set_state only changes object flags, so no separate copy of the state
// can drift from them.
lv_imgbtn_t* as_imgbtn(const lv_obj_t* obj) {
    return reinterpret_cast<lv_imgbtn_t*>(const_cast<lv_obj_t*>(obj));
}

// Disabled is tested before pressed, so an object that is checked, pressed and disabled at once
// yields CHECKED_DISABLED.
lv_imgbtn_state_t state_of(const lv_obj_t* obj) {
    bool checked = lv_obj_has_state(obj, LV_STATE_CHECKED);
    if (lv_obj_has_state(obj, LV_STATE_DISABLED))
        return checked ? LV_IMGBTN_STATE_CHECKED_DISABLED : LV_IMGBTN_STATE_DISABLED;
    if (lv_obj_has_state(obj, LV_STATE_PRESSED))
        return checked ? LV_IMGBTN_STATE_CHECKED_PRESSED : LV_IMGBTN_STATE_PRESSED;
    return checked ? LV_IMGBTN_STATE_CHECKED_RELEASED : LV_IMGBTN_STATE_RELEASED;
}

// The state whose pictures are drawn for `s`.
lv_imgbtn_state_t fallback(const lv_imgbtn_t* b, lv_imgbtn_state_t s) {
    // Only the middle picture decides whether a state counts as having pictures. A state with just
    // a left and a right one falls back too, and then all three come from the other state.
    // RELEASED is returned without a test, so callers must still cope with null sources.
    auto has = [&](lv_imgbtn_state_t t) { return b->img_src_mid[t] != nullptr; };
    if (has(s)) return s;
    switch (s) {
        case LV_IMGBTN_STATE_CHECKED_PRESSED:
            if (has(LV_IMGBTN_STATE_CHECKED_RELEASED)) return LV_IMGBTN_STATE_CHECKED_RELEASED;
            if (has(LV_IMGBTN_STATE_PRESSED)) return LV_IMGBTN_STATE_PRESSED;
            return LV_IMGBTN_STATE_RELEASED;
        case LV_IMGBTN_STATE_CHECKED_DISABLED:
            if (has(LV_IMGBTN_STATE_CHECKED_RELEASED)) return LV_IMGBTN_STATE_CHECKED_RELEASED;
            return LV_IMGBTN_STATE_RELEASED;
        default:
            return LV_IMGBTN_STATE_RELEASED;
    }
}

// Zero stands for a missing or unreadable picture, which lets callers add up widths without
// checking each source. The header is asked for on every call; nothing is cached.
lv_coord_t width_of(const void* src) {
    lv_img_header_t h{};
    return src && lv_img_decoder_get_info(src, &h) == LV_RES_OK ? (lv_coord_t)h.w : 0;
}
lv_coord_t height_of(const void* src) {
    lv_img_header_t h{};
    return src && lv_img_decoder_get_info(src, &h) == LV_RES_OK ? (lv_coord_t)h.h : 0;
}

void imgbtn_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    if (lv_obj_event_base(class_p, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    if (e->target != obj) return;
    lv_imgbtn_t* b = as_imgbtn(obj);
    lv_imgbtn_state_t st = fallback(b, state_of(obj));
    const void* left = b->img_src_left[st];
    const void* mid = b->img_src_mid[st];
    const void* right = b->img_src_right[st];
    if (e->code == LV_EVENT_GET_SELF_SIZE) {
        lv_point_t* p = lv_event_get_self_size_info(e);
        // The natural width holds the middle picture once: parts of 10, 30 and 10 give 50. The
        // tallest part sets the height.
        p->x = (lv_coord_t)(width_of(left) + width_of(mid) + width_of(right));
        p->y = LV_MAX(height_of(mid), LV_MAX(height_of(left), height_of(right)));
        return;
    }
    if (e->code != LV_EVENT_DRAW_MAIN) return;
    lv_draw_ctx_t* ctx = lv_event_get_draw_ctx(e);
    lv_draw_img_dsc_t dsc;
    lv_draw_img_dsc_init(&dsc);
    lv_opa_t opa = lv_obj_get_style_opa_recursive(obj, LV_PART_MAIN);
    dsc.opa = (lv_opa_t)((uint32_t)lv_obj_get_style_img_opa(obj, LV_PART_MAIN) * opa / 255);
    dsc.recolor = lv_obj_get_style_img_recolor(obj, LV_PART_MAIN);
    dsc.recolor_opa = lv_obj_get_style_img_recolor_opa(obj, LV_PART_MAIN);
    lv_area_t clip;
    // This return comes before the context's clip is replaced, so there is nothing to restore.
    if (!_lv_area_intersect(&clip, &obj->coords, ctx->clip_area)) return;
    const lv_area_t* saved = ctx->clip_area;
    ctx->clip_area = &clip;
    lv_coord_t lw = width_of(left), rw = width_of(right), mw = width_of(mid);
    lv_coord_t x1 = obj->coords.x1, x2 = obj->coords.x2, y = obj->coords.y1;
    if (left) {
        lv_area_t a{x1, y, (lv_coord_t)(x1 + lw - 1), (lv_coord_t)(y + height_of(left) - 1)};
        lv_draw_img(ctx, &dsc, &a, left);
    }
    if (right) {
        // Coordinates are inclusive, hence the + 1: a 10-wide picture in an object spanning 0..99
        // covers 90..99.
        lv_area_t a{(lv_coord_t)(x2 - rw + 1), y, x2, (lv_coord_t)(y + height_of(right) - 1)};
        lv_draw_img(ctx, &dsc, &a, right);
    }
    // A middle picture of zero width would keep the loop below from advancing.
    if (mid && mw > 0) {
        // The middle is drawn last and must not paint over the ends. In an object spanning 0..99
        // with ends of 10 the strip is 10..89; tiles of 30 start at 10, 40 and 70, and the last is
        // cut at 89. If the ends fill the whole width, the strip is inverted, the intersection
        // fails and no tile is drawn.
        lv_area_t mid_clip{(lv_coord_t)(x1 + lw), clip.y1, (lv_coord_t)(x2 - rw), clip.y2};
        lv_area_t c2;
        if (_lv_area_intersect(&c2, &mid_clip, &clip)) {
            ctx->clip_area = &c2;
            for (lv_coord_t x = (lv_coord_t)(x1 + lw); x <= x2 - rw; x = (lv_coord_t)(x + mw)) {
                lv_area_t a{x, y, (lv_coord_t)(x + mw - 1), (lv_coord_t)(y + height_of(mid) - 1)};
                lv_draw_img(ctx, &dsc, &a, mid);
            }
        }
    }
    // One restore serves both narrowed clips, which are locals and must not stay referenced by the
    // context.
    ctx->clip_area = saved;
}

}  // namespace

// There is no constructor: the picture arrays start as object creation leaves them, and a null
// entry means no picture.
const lv_obj_class_t lv_imgbtn_class = {
    &lv_obj_class,
    nullptr,
    nullptr,
    imgbtn_event,
    LV_SIZE_CONTENT,
    LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_INHERIT,
    LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    sizeof(lv_imgbtn_t),
};

lv_obj_t* lv_imgbtn_create(lv_obj_t* parent) {
    lv_obj_t* obj = lv_obj_class_create_obj(&lv_imgbtn_class, parent);
    lv_obj_class_init_obj(obj);
    return obj;
}

// All three entries are replaced together, so a null argument removes that part. Only the pointers
// are stored, so the sources must outlive their use here. A state outside the arrays is ignored.
void lv_imgbtn_set_src(lv_obj_t* obj, lv_imgbtn_state_t state, const void* src_left,
                       const void* src_mid, const void* src_right) {
    if (state < 0 || state >= _LV_IMGBTN_STATE_NUM) return;
    lv_imgbtn_t* b = as_imgbtn(obj);
    b->img_src_left[state] = src_left;
    b->img_src_mid[state] = src_mid;
    b->img_src_right[state] = src_right;
    lvgl_core::mark_layout_dirty(obj);
    lv_obj_invalidate(obj);
}

void lv_imgbtn_set_state(lv_obj_t* obj, lv_imgbtn_state_t state) {
    lv_state_t s = 0;
    switch (state) {
        case LV_IMGBTN_STATE_PRESSED:
            s = LV_STATE_PRESSED;
            break;
        case LV_IMGBTN_STATE_DISABLED:
            s = LV_STATE_DISABLED;
            break;
        case LV_IMGBTN_STATE_CHECKED_RELEASED:
            s = LV_STATE_CHECKED;
            break;
        case LV_IMGBTN_STATE_CHECKED_PRESSED:
            s = LV_STATE_CHECKED | LV_STATE_PRESSED;
            break;
        case LV_IMGBTN_STATE_CHECKED_DISABLED:
            s = LV_STATE_CHECKED | LV_STATE_DISABLED;
            break;
        default:
            break;
    }
    // Only flags that the wanted state lacks are cleared: CHECKED_PRESSED clears DISABLED, then
    // adds the other two. RELEASED takes the default case with s = 0 and clears all three. Flags
    // outside this group, such as focus, are left alone.
    lv_obj_clear_state(
        obj, (lv_state_t)((LV_STATE_CHECKED | LV_STATE_PRESSED | LV_STATE_DISABLED) & ~s));
    lv_obj_add_state(obj, s);
}

// Returns the entry as it was set, without fallback, so it can be null for a state that is drawn
// with another state's picture.
const void* lv_imgbtn_get_src_middle(lv_obj_t* obj, lv_imgbtn_state_t state) {
    return state < _LV_IMGBTN_STATE_NUM ? as_imgbtn(obj)->img_src_mid[state] : nullptr;
}
const void* lv_imgbtn_get_src_left(lv_obj_t* obj, lv_imgbtn_state_t state) {
    return state < _LV_IMGBTN_STATE_NUM ? as_imgbtn(obj)->img_src_left[state] : nullptr;
}
const void* lv_imgbtn_get_src_right(lv_obj_t* obj, lv_imgbtn_state_t state) {
    return state < _LV_IMGBTN_STATE_NUM ? as_imgbtn(obj)->img_src_right[state] : nullptr;
}
