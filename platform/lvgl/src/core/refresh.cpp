// Invalidation and refresh: invalidated areas are joined, rendered into the draw buffer (stride
// = area width) and handed to the driver's flush callback.
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "core/internal.h"

namespace {

void join_areas(lv_disp_t* d) {
    memset(d->inv_area_joined, 0, sizeof(d->inv_area_joined));
    bool changed = true;
    while (changed) {
        changed = false;
        for (uint32_t i = 0; i < d->inv_p; ++i) {
            if (d->inv_area_joined[i]) continue;
            for (uint32_t j = 0; j < d->inv_p; ++j) {
                if (i == j || d->inv_area_joined[j]) continue;
                lv_area_t a = d->inv_areas[i], b = d->inv_areas[j];
                // Touching or overlapping areas are joined when that costs less than two passes.
                lv_area_t grown{(lv_coord_t)(a.x1 - 1), (lv_coord_t)(a.y1 - 1),
                                (lv_coord_t)(a.x2 + 1), (lv_coord_t)(a.y2 + 1)};
                if (!_lv_area_is_on(&grown, &b)) continue;
                lv_area_t j_area;
                _lv_area_join(&j_area, &a, &b);
                if (lv_area_get_size(&j_area) < lv_area_get_size(&a) + lv_area_get_size(&b)) {
                    d->inv_areas[i] = j_area;
                    d->inv_area_joined[j] = 1;
                    changed = true;
                }
            }
        }
    }
}

void wait_flush(lv_disp_t* d) {
    lv_disp_draw_buf_t* db = d->driver->draw_buf;
    while (db->flushing) {
        if (d->driver->wait_cb)
            d->driver->wait_cb(d->driver);
        else
            std::this_thread::yield();
    }
}

// Marks the rows of the strip that a plain object paints in full with its own background:
// shown, opaque, square, as wide as the strip, and only within the rows of its ancestors (which
// clip it). What a clear leaves in those rows is painted over, so they need none.
void mark_painted_rows(lv_obj_t* obj, const lv_area_t& strip, lv_coord_t y1, lv_coord_t y2,
                       std::vector<uint8_t>& painted) {
    if (obj->flags & LV_OBJ_FLAG_HIDDEN) return;
    if (obj->coords.x1 > strip.x1 || obj->coords.x2 < strip.x2) return;
    y1 = LV_MAX(y1, obj->coords.y1);
    y2 = LV_MIN(y2, obj->coords.y2);
    if (y1 > y2) return;
    if (obj->class_p == &lv_obj_class) {
        lv_draw_rect_dsc_t dsc;
        lvgl_core::init_draw_rect_dsc(obj, LV_PART_MAIN, &dsc);
        if (dsc.bg_opa >= LV_OPA_MAX && dsc.radius == 0) {
            std::fill(painted.begin() + (y1 - strip.y1), painted.begin() + (y2 - strip.y1) + 1, 1);
            return;
        }
    }
    for (lv_obj_t* child : obj->data->children)
        mark_painted_rows(child, strip, y1, y2, painted);
}

// Clears the rows of the strip that nothing paints over in full: to transparent on a
// transparent screen, else to the display's background colour.
void clear_strip(lv_disp_t* d, const lv_area_t& strip, uint32_t* buf) {
    const int32_t w = lv_area_get_width(&strip), h = lv_area_get_height(&strip);
    static std::vector<uint8_t> painted;  // render thread only
    painted.assign((size_t)h, 0);
    // A transition draws two screens: both are cleared under in full.
    if (d->act_scr && !(d->prev_scr && d->prev_scr != d->act_scr))
        mark_painted_rows(d->act_scr, strip, strip.y1, strip.y2, painted);
    const uint32_t bg = d->driver->screen_transp ? 0 : (d->bg_color.full & 0xFFFFFF) | 0xFF000000u;
    for (int32_t row = 0; row < h;) {
        if (painted[(size_t)row]) {
            ++row;
            continue;
        }
        int32_t end = row;
        while (end < h && !painted[(size_t)end])
            ++end;
        uint32_t* from = buf + (size_t)row * (size_t)w;
        const size_t px = (size_t)(end - row) * (size_t)w;
        if (bg == 0)
            memset(from, 0, px * sizeof(uint32_t));
        else
            std::fill_n(from, px, bg);
        row = end;
    }
}

void render_strip(lv_disp_t* d, const lv_area_t& strip, bool last) {
    lv_disp_draw_buf_t* db = d->driver->draw_buf;
    wait_flush(d);
    auto* buf = static_cast<uint32_t*>(db->buf_act);
    clear_strip(d, strip, buf);
    lv_area_t buf_area = strip;
    lv_draw_ctx_t ctx;
    ctx.buf = buf;
    ctx.buf_area = &buf_area;
    ctx.clip_area = &strip;
    if (d->prev_scr && d->prev_scr != d->act_scr) lvgl_core::draw_obj_tree(&ctx, d->prev_scr);
    if (d->act_scr) lvgl_core::draw_obj_tree(&ctx, d->act_scr);
    if (d->top_layer) lvgl_core::draw_obj_tree(&ctx, d->top_layer);
    if (d->sys_layer) lvgl_core::draw_obj_tree(&ctx, d->sys_layer);

    db->flushing = 1;
    db->flushing_last = last;
    db->last_area = last;
    db->last_part = 1;
    if (d->driver->flush_cb)
        d->driver->flush_cb(d->driver, &strip, reinterpret_cast<lv_color_t*>(buf));
    else
        db->flushing = 0;
    if (db->buf1 && db->buf2) db->buf_act = db->buf_act == db->buf1 ? db->buf2 : db->buf1;
}

uint32_t render_area(lv_disp_t* d, lv_area_t area, bool last_area) {
    if (d->driver->rounder_cb) d->driver->rounder_cb(d->driver, &area);
    lv_disp_draw_buf_t* db = d->driver->draw_buf;
    int32_t w = lv_area_get_width(&area);
    int32_t rows = db ? (int32_t)(db->size / (uint32_t)w) : 0;
    if (rows <= 0) return 0;  // a buffer smaller than one row cannot hold anything
    for (int32_t y = area.y1; y <= area.y2; y += rows) {
        lv_area_t strip = area;
        strip.y1 = (lv_coord_t)y;
        strip.y2 = (lv_coord_t)LV_MIN(area.y2, y + rows - 1);
        render_strip(d, strip, last_area && strip.y2 == area.y2);
    }
    return lv_area_get_size(&area);
}

}  // namespace

void _lv_inv_area(lv_disp_t* disp, const lv_area_t* area) {
    if (!disp) disp = lv_disp_get_default();
    if (!disp || disp->rendering_in_progress) return;
    lv_area_t scr{0, 0, (lv_coord_t)(disp->driver->hor_res - 1),
                  (lv_coord_t)(disp->driver->ver_res - 1)};
    if (!area) {
        disp->inv_p = 0;
        disp->inv_areas[disp->inv_p++] = scr;
        return;
    }
    lv_area_t a;
    if (!_lv_area_intersect(&a, area, &scr)) return;
    if (disp->driver->full_refresh) a = scr;
    for (uint32_t i = 0; i < disp->inv_p; ++i)
        if (_lv_area_is_in(&a, &disp->inv_areas[i], 0)) return;
    if (disp->inv_p < LV_INV_BUF_SIZE) {
        disp->inv_areas[disp->inv_p++] = a;
    } else {
        disp->inv_p = 0;
        disp->inv_areas[disp->inv_p++] = scr;
    }
}

void lv_obj_invalidate_area(const lv_obj_t* obj, const lv_area_t* area) {
    if (!obj || !obj->data || !lvgl_core::is_on_shown_screen(obj)) return;
    for (const lv_obj_t* o = obj; o; o = o->parent)
        if (o->flags & LV_OBJ_FLAG_HIDDEN) return;
    _lv_inv_area(lvgl_core::disp_of(obj), area);
}

void lv_obj_invalidate(const lv_obj_t* obj) {
    if (!obj || !obj->data) return;
    lv_coord_t ext = obj->data->ext_draw_size;
    lv_area_t a{(lv_coord_t)(obj->coords.x1 - ext), (lv_coord_t)(obj->coords.y1 - ext),
                (lv_coord_t)(obj->coords.x2 + ext), (lv_coord_t)(obj->coords.y2 + ext)};
    if (a.x2 < a.x1 || a.y2 < a.y1) return;
    lv_obj_invalidate_area(obj, &a);
}

void _lv_disp_refr_timer(lv_timer_t* timer) {
    auto* d = static_cast<lv_disp_t*>(timer->user_data);
    // A draw callback asking for a refresh must not start a second pass into the same buffer.
    if (!d || d->rendering_in_progress) return;
    if (d->act_scr) lvgl_core::layout_update_screen(d->act_scr);
    if (d->prev_scr) lvgl_core::layout_update_screen(d->prev_scr);
    if (d->inv_p == 0) return;
    join_areas(d);
    uint32_t last = 0;
    for (uint32_t i = 0; i < d->inv_p; ++i)
        if (!d->inv_area_joined[i]) last = i;
    d->rendering_in_progress = 1;
    uint32_t start = lv_tick_get();
    uint32_t px = 0;
    for (uint32_t i = 0; i < d->inv_p; ++i)
        if (!d->inv_area_joined[i]) px += render_area(d, d->inv_areas[i], i == last);
    d->inv_p = 0;
    d->rendering_in_progress = 0;
    if (d->driver->monitor_cb) d->driver->monitor_cb(d->driver, lv_tick_elaps(start), px);
}

void lv_refr_now(lv_disp_t* disp) {
    if (disp) {
        _lv_disp_refr_timer(disp->refr_timer);
        return;
    }
    for (lv_disp_t* d : lvgl_core::globals().displays)
        _lv_disp_refr_timer(d->refr_timer);
}

void lv_disp_flush_ready(lv_disp_drv_t* disp_drv) {
    disp_drv->draw_buf->flushing = 0;
    disp_drv->draw_buf->flushing_last = 0;
}

bool lv_disp_flush_is_last(lv_disp_drv_t* disp_drv) {
    return disp_drv->draw_buf->flushing_last;
}
