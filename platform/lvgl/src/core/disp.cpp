// Displays and screens: registration, loading screens, and the screen-load sequence.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/internal.h"

using lvgl_core::globals;

namespace {

// Holds the one delayed or timed screen load that can be waiting. g_pending is shared by all
// displays, so a new load on one display first completes a load waiting on another.
struct PendingLoad {
    lv_disp_t* disp;
    lv_obj_t* new_scr;
    uint32_t delay;
    uint32_t time;
    uint32_t started;
    bool switched;
};

PendingLoad* g_pending = nullptr;
lv_timer_t* g_pending_timer = nullptr;

// Ends the waiting load now, whether its timer ran out or another load is about to start. The
// record is copied and freed before any event goes out, so a handler that starts a load finds
// g_pending empty and does not re-enter this one.
void finish_pending_load() {
    if (!g_pending) return;
    PendingLoad p = *g_pending;
    delete g_pending;
    g_pending = nullptr;
    lv_timer_del(g_pending_timer);
    g_pending_timer = nullptr;
    lv_disp_t* d = p.disp;
    lv_obj_t* old = d->prev_scr ? d->prev_scr : d->act_scr;
    // A load cut short before its delay passed has not swapped the screens yet, so the swap is
    // done here. Otherwise pending_load_timer_cb already did it and prev_scr holds the old screen.
    if (!p.switched) {
        d->prev_scr = old;
        d->act_scr = p.new_scr;
    }
    lv_obj_invalidate(d->act_scr);
    lv_event_send(d->act_scr, LV_EVENT_SCREEN_LOADED, nullptr);
    // Read after LOADED was sent, because a handler may have deleted the old screen, in which case
    // disp_forget_screen has cleared prev_scr.
    lv_obj_t* prev = d->prev_scr;
    d->prev_scr = nullptr;
    d->scr_to_load = nullptr;
    if (prev && prev != d->act_scr && lv_obj_is_valid(prev)) {
        lv_event_send(prev, LV_EVENT_SCREEN_UNLOADED, nullptr);
        // Validity is tested again because the UNLOADED handler may have deleted the screen
        // itself.
        if (d->del_prev && lv_obj_is_valid(prev)) lv_obj_del(prev);
    }
    d->del_prev = 0;
}

// Compares the time since the request with two marks. With delay 100 and time 200 the screens swap
// once 100 has elapsed and the load finishes at 300. If the first run comes as late as 350, both
// steps happen in that one call.
void pending_load_timer_cb(lv_timer_t*) {
    if (!g_pending) return;
    uint32_t el = lv_tick_elaps(g_pending->started);
    lv_disp_t* d = g_pending->disp;
    if (!g_pending->switched && el >= g_pending->delay) {
        g_pending->switched = true;
        d->prev_scr = d->act_scr;
        d->act_scr = g_pending->new_scr;
        lv_obj_invalidate(d->act_scr);
    }
    if (el >= g_pending->delay + g_pending->time) finish_pending_load();
}

}  // namespace

// Stores the buffer pointers without allocating or copying, so the buffers must outlive the
// display. Drawing starts in buf1.
void lv_disp_draw_buf_init(lv_disp_draw_buf_t* draw_buf, void* buf1, void* buf2,
                           uint32_t size_in_px_cnt) {
    memset(draw_buf, 0, sizeof(*draw_buf));
    draw_buf->buf1 = buf1;
    draw_buf->buf2 = buf2;
    draw_buf->buf_act = buf1;
    draw_buf->size = size_in_px_cnt;
}

// Wipes the whole driver before setting defaults, so call it before filling in callbacks or a
// resolution.
void lv_disp_drv_init(lv_disp_drv_t* driver) {
    memset(driver, 0, sizeof(*driver));
    driver->hor_res = 320;
    driver->ver_res = 240;
    driver->physical_hor_res = -1;
    driver->physical_ver_res = -1;
    driver->antialiasing = 1;
    driver->dpi = LV_DPI_DEF;
    driver->color_chroma_key = lv_color_make(0, 0xFF, 0);
}

// Keeps the driver pointer rather than a copy, so the driver must live as long as the display.
lv_disp_t* lv_disp_drv_register(lv_disp_drv_t* driver) {
    auto* d = static_cast<lv_disp_t*>(calloc(1, sizeof(lv_disp_t)));
    d->driver = driver;
    d->bg_color = lv_color_white();
    d->bg_opa = LV_OPA_COVER;
    d->refr_timer = lv_timer_create(_lv_disp_refr_timer, LV_DISP_DEF_REFR_PERIOD, d);
    d->last_activity_time = lv_tick_get();
    auto& g = globals();
    g.displays.push_back(d);
    lv_disp_t* prev_default = g.default_disp;
    // The new display is the default while its first screen is created with no parent to take a
    // display from. An earlier default is put back right after, so the first registered display
    // stays the default.
    g.default_disp = d;
    d->act_scr = lv_obj_create(nullptr);
    if (prev_default) g.default_disp = prev_default;
    _lv_inv_area(d, nullptr);
    return d;
}

// Drops a load waiting on this display without sending its events, then frees the display's
// screens, timer and memory.
void lv_disp_remove(lv_disp_t* disp) {
    auto& g = globals();
    if (g_pending && g_pending->disp == disp) {
        delete g_pending;
        g_pending = nullptr;
        lv_timer_del(g_pending_timer);
        g_pending_timer = nullptr;
    }
    // Devices that pointed at this display fall back to the default one, since the input code
    // treats a null disp that way.
    for (lv_indev_t* i = lv_indev_get_next(nullptr); i; i = lv_indev_get_next(i))
        if (i->driver->disp == disp) i->driver->disp = nullptr;
    disp->act_scr = nullptr;
    disp->prev_scr = nullptr;
    disp->scr_to_load = nullptr;
    // The loop ends because deleting a screen lowers screen_cnt through disp_forget_screen. Taking
    // the last one each time leaves nothing to shift.
    while (disp->screen_cnt > 0)
        lv_obj_del(disp->screens[disp->screen_cnt - 1]);
    free(disp->screens);
    lv_timer_del(disp->refr_timer);
    g.displays.erase(std::remove(g.displays.begin(), g.displays.end(), disp), g.displays.end());
    if (g.default_disp == disp) g.default_disp = g.displays.empty() ? nullptr : g.displays.front();
    free(disp);
}

// Removes every reference the display holds to a screen, including a load waiting for it, which is
// cancelled without events.
void lvgl_core::disp_forget_screen(lv_obj_t* scr) {
    lv_disp_t* d = scr->data->disp;
    if (!d) return;
    for (uint32_t i = 0; i < d->screen_cnt; ++i) {
        if (d->screens[i] != scr) continue;
        // Closes the gap and keeps the order. With 4 screens and i = 1, the 4 - 1 - 1 = 2 pointers
        // behind it move down.
        memmove(&d->screens[i], &d->screens[i + 1], sizeof(lv_obj_t*) * (d->screen_cnt - i - 1));
        d->screen_cnt--;
        break;
    }
    if (d->act_scr == scr) d->act_scr = nullptr;
    if (d->prev_scr == scr) d->prev_scr = nullptr;
    if (d->scr_to_load == scr) d->scr_to_load = nullptr;
    if (g_pending && g_pending->new_scr == scr) {
        delete g_pending;
        g_pending = nullptr;
        lv_timer_del(g_pending_timer);
        g_pending_timer = nullptr;
    }
}

lv_disp_t* lv_disp_get_default(void) {
    return globals().default_disp;
}
void lv_disp_set_default(lv_disp_t* disp) {
    globals().default_disp = disp;
}
// A null display means the default one here and in the getters below. With no display at all the
// result is 0 or null.
lv_coord_t lv_disp_get_hor_res(lv_disp_t* disp) {
    if (!disp) disp = lv_disp_get_default();
    return disp ? disp->driver->hor_res : 0;
}
lv_coord_t lv_disp_get_ver_res(lv_disp_t* disp) {
    if (!disp) disp = lv_disp_get_default();
    return disp ? disp->driver->ver_res : 0;
}
lv_timer_t* _lv_disp_get_refr_timer(lv_disp_t* disp) {
    return disp->refr_timer;
}

lv_obj_t* lv_disp_get_scr_act(lv_disp_t* disp) {
    if (!disp) disp = lv_disp_get_default();
    return disp ? disp->act_scr : nullptr;
}
lv_obj_t* lv_disp_get_scr_prev(lv_disp_t* disp) {
    if (!disp) disp = lv_disp_get_default();
    return disp ? disp->prev_scr : nullptr;
}
lv_obj_t* lv_disp_get_layer_top(lv_disp_t* disp) {
    if (!disp) disp = lv_disp_get_default();
    return disp ? disp->top_layer : nullptr;
}
lv_obj_t* lv_disp_get_layer_sys(lv_disp_t* disp) {
    if (!disp) disp = lv_disp_get_default();
    return disp ? disp->sys_layer : nullptr;
}

void lv_disp_load_scr(lv_obj_t* scr) {
    lv_scr_load_anim(scr, LV_SCR_LOAD_ANIM_NONE, 0, 0, false);
}

// Every load moves nothing (only NONE is drawn). With no time and no delay the load is
// immediate: the new screen is active before any event, and the old screen gets UNLOAD_START,
// the new one LOAD_START and LOADED, the old one UNLOADED, then it is deleted if asked. The new
// screen opens at the top of its content, whatever its panels were scrolled to when it was left.
void lv_scr_load_anim(lv_obj_t* scr, lv_scr_load_anim_t anim_type, uint32_t time, uint32_t delay,
                      bool auto_del) {
    LV_UNUSED(anim_type);
    // Objects with a parent are not screens and are ignored.
    if (!scr || scr->parent) return;
    lv_disp_t* d = lvgl_core::disp_of(scr);
    if (!d) return;
    // This must come before act_scr is read, because finishing the earlier load can change which
    // screen is active.
    if (g_pending) finish_pending_load();
    lv_obj_t* old = d->act_scr;
    if (scr == old) return;  // reloading the shown screen must not delete it
    lvgl_core::open_at_top(scr);

    if (time == 0 && delay == 0) {
        d->act_scr = scr;
        lvgl_core::mark_layout_dirty(scr);
        _lv_inv_area(d, nullptr);
        if (old) lv_event_send(old, LV_EVENT_SCREEN_UNLOAD_START, nullptr);
        if (lv_obj_is_valid(scr)) lv_event_send(scr, LV_EVENT_SCREEN_LOAD_START, nullptr);
        if (lv_obj_is_valid(scr)) lv_event_send(scr, LV_EVENT_SCREEN_LOADED, nullptr);
        if (old && lv_obj_is_valid(old)) {
            lv_event_send(old, LV_EVENT_SCREEN_UNLOADED, nullptr);
            // An UNLOADED handler may have loaded the old screen again, so it is not deleted while
            // it is active.
            if (auto_del && lv_obj_is_valid(old) && old != d->act_scr) lv_obj_del(old);
        }
        return;
    }

    d->scr_to_load = scr;
    d->del_prev = auto_del;
    g_pending = new PendingLoad{d, scr, delay, time, lv_tick_get(), false};
    g_pending_timer = lv_timer_create(pending_load_timer_cb, 1, nullptr);
    // UNLOAD_START and LOAD_START go out at once, even when the swap itself waits for the delay.
    if (old) lv_event_send(old, LV_EVENT_SCREEN_UNLOAD_START, nullptr);
    // A handler of the previous event may have deleted the new screen or finished the load, which
    // leaves g_pending null.
    if (g_pending && lv_obj_is_valid(scr)) lv_event_send(scr, LV_EVENT_SCREEN_LOAD_START, nullptr);
}

// A null display asks for the smallest idle time of all displays: 500 and 2000 give 500. With no
// displays the result is UINT32_MAX.
uint32_t lv_disp_get_inactive_time(const lv_disp_t* disp) {
    if (disp) return lv_tick_elaps(disp->last_activity_time);
    uint32_t t = UINT32_MAX;
    for (lv_disp_t* d : globals().displays)
        t = LV_MIN(t, lv_tick_elaps(d->last_activity_time));
    return t;
}

void lv_disp_trig_activity(lv_disp_t* disp) {
    if (!disp) disp = lv_disp_get_default();
    if (disp) disp->last_activity_time = lv_tick_get();
}
