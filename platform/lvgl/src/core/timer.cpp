/*
 * Keeps periodic callbacks running off the tick counter. The main loop calls the handler, which
 * first runs pending async calls, then walks the shared list in globals(), fires the due timers
 * and returns the ticks left until the next one. Creating or deleting a timer sets
 * timer_list_changed, which tells the walk that its index may be stale. The remaining functions
 * edit one timer's fields, and a change takes effect when the handler next looks at it.
 */
#include <algorithm>
#include <cstdlib>

#include "core/internal.h"

using lvgl_core::globals;

namespace {

bool g_timers_enabled = true;
// Set while the handler walks the list, so a callback that calls lv_timer_handler again gets 1
// back at once instead of starting a nested walk.
bool g_in_handler = false;

// True when the timer ran (and may have been deleted by its callback).
bool run_if_due(lv_timer_t* t) {
    if (t->paused) return false;
    if (lv_tick_elaps(t->last_run) < t->period) return false;
    // All fields are updated before the callback, since the callback may free t; nothing may read
    // t afterwards. A negative repeat_count is not decremented, so such a timer repeats without
    // end.
    t->last_run = lv_tick_get();
    if (t->repeat_count > 0) t->repeat_count--;
    if (t->timer_cb) t->timer_cb(t);
    return true;
}

uint32_t time_to_next() {
    uint32_t next = UINT32_MAX;
    for (lv_timer_t* t : globals().timers) {
        if (t->paused) continue;
        uint32_t el = lv_tick_elaps(t->last_run);
        // An overdue timer gives 0 instead of wrapping below zero; with period 500 and 120 ticks
        // elapsed, 380 remain.
        uint32_t left = el >= t->period ? 0 : t->period - el;
        next = std::min(next, left);
    }
    return next == UINT32_MAX ? 500 : next;
}

}  // namespace

uint32_t lv_timer_handler(void) {
    if (!g_timers_enabled || g_in_handler) return 1;
    g_in_handler = true;
    lvgl_core::async_run_pending();
    auto& g = globals();
    // A callback may create or delete timers; then the walk starts over, skipping the ones that
    // already ran in this pass.
    std::vector<lv_timer_t*> done;
    bool restart = true;
    while (restart) {
        restart = false;
        g.timer_list_changed = false;
        for (size_t i = 0; i < g.timers.size(); ++i) {
            lv_timer_t* t = g.timers[i];
            // A spent timer is deleted on the next visit after its last run, even when paused. The
            // deletion shifts the list, so the walk restarts.
            if (t->repeat_count == 0) {
                lv_timer_del(t);
                restart = true;
                break;
            }
            // Entries in done may already be freed; they are only compared as addresses, never
            // dereferenced.
            if (std::find(done.begin(), done.end(), t) != done.end()) continue;
            bool ran = run_if_due(t);
            if (ran) done.push_back(t);
            if (g.timer_list_changed) {
                restart = true;
                break;
            }
        }
    }
    g_in_handler = false;
    return time_to_next();
}

lv_timer_t* lv_timer_create_basic(void) {
    return lv_timer_create(nullptr, 500, nullptr);
}

lv_timer_t* lv_timer_create(lv_timer_cb_t timer_xcb, uint32_t period, void* user_data) {
    auto* t = static_cast<lv_timer_t*>(calloc(1, sizeof(lv_timer_t)));
    t->period = period;
    t->timer_cb = timer_xcb;
    t->user_data = user_data;
    t->repeat_count = -1;
    t->last_run = lv_tick_get();
    globals().timers.push_back(t);
    globals().timer_list_changed = true;
    return t;
}

void lv_timer_del(lv_timer_t* timer) {
    if (!timer) return;
    auto& v = globals().timers;
    auto it = std::find(v.begin(), v.end(), timer);
    // A pointer that is not in the list is ignored, so deleting a timer twice does not free it
    // twice.
    if (it == v.end()) return;
    v.erase(it);
    globals().timer_list_changed = true;
    free(timer);
}

void lv_timer_pause(lv_timer_t* timer) {
    timer->paused = 1;
}
void lv_timer_resume(lv_timer_t* timer) {
    timer->paused = 0;
}
void lv_timer_set_cb(lv_timer_t* timer, lv_timer_cb_t timer_cb) {
    timer->timer_cb = timer_cb;
}
void lv_timer_set_period(lv_timer_t* timer, uint32_t period) {
    timer->period = period;
}
void lv_timer_ready(lv_timer_t* timer) {
    // Makes the elapsed time period + 1, which passes the due check; unsigned wrap keeps this
    // right even when the tick is smaller than the period.
    timer->last_run = lv_tick_get() - timer->period - 1;
}
void lv_timer_set_repeat_count(lv_timer_t* timer, int32_t repeat_count) {
    // Zero makes the handler delete the timer without running it again; a negative count means no
    // limit.
    timer->repeat_count = repeat_count;
}
void lv_timer_reset(lv_timer_t* timer) {
    timer->last_run = lv_tick_get();
}
void lv_timer_enable(bool en) {
    g_timers_enabled = en;
}

lv_timer_t* lv_timer_get_next(lv_timer_t* timer) {
    auto& v = globals().timers;
    if (!timer) return v.empty() ? nullptr : v.front();
    auto it = std::find(v.begin(), v.end(), timer);
    if (it == v.end() || it + 1 == v.end()) return nullptr;
    return *(it + 1);
}

void lvgl_core::timers_reset() {
    for (lv_timer_t* t : globals().timers)
        free(t);
    globals().timers.clear();
    g_timers_enabled = true;
    g_in_handler = false;
}
