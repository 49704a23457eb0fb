// A small animation engine driven by one timer at the refresh period.
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/internal.h"

namespace {

// Runs value animations from a shared list, each entry a private copy of the caller's descriptor
// plus its forward duration and last tick. Starting one adds it to the list and makes sure the
// timer exists; each timer pass then advances the entries by elapsed time, maps progress through
// the path function and hands the value to exec_cb. When a leg ends, the entry is either re-armed
// for playback or repeat, or removed. Callbacks may delete animations, so an entry must be looked
// up again after one returns.
struct RunningAnim {
    lv_anim_t a;
    int32_t forward_time;
    uint32_t last_tick;
};

// Holding entries by pointer keeps their addresses stable while the vector grows; lv_anim_start
// hands such addresses out.
std::vector<std::unique_ptr<RunningAnim>> g_anims;

void anim_timer_cb(lv_timer_t*);

void ensure_timer() {
    auto& g = lvgl_core::globals();
    if (!g.anim_timer)
        g.anim_timer = lv_timer_create(anim_timer_cb, LV_DISP_DEF_REFR_PERIOD, nullptr);
}

// Compares addresses without dereferencing r, so it can be asked about an entry that has been
// freed.
bool exists(const RunningAnim* r) {
    for (auto& p : g_anims)
        if (p.get() == r) return true;
    return false;
}

// Unlinks the entry before calling back, so callbacks can change the list and a nested delete of
// the same entry finds nothing. The local owner keeps it alive until they return.
void remove_anim(RunningAnim* r, bool call_ready) {
    std::unique_ptr<RunningAnim> owned;
    for (auto it = g_anims.begin(); it != g_anims.end(); ++it) {
        if (it->get() == r) {
            owned = std::move(*it);
            g_anims.erase(it);
            break;
        }
    }
    if (!owned) return;
    if (call_ready && owned->a.ready_cb) owned->a.ready_cb(&owned->a);
    if (owned->a.deleted_cb) owned->a.deleted_cb(&owned->a);
}

void finish_round(RunningAnim* r) {
    lv_anim_t& a = r->a;
    // Only forward legs use up the count. With a count of 1 and playback set, the forward end
    // drops it to 0, yet removal waits until the return leg ends.
    if (!a.playback_now && a.repeat_cnt > 0 && a.repeat_cnt != LV_ANIM_REPEAT_INFINITE)
        a.repeat_cnt--;
    if (a.repeat_cnt == 0 && (a.playback_time == 0 || a.playback_now)) {
        remove_anim(r, true);
        return;
    }
    // A negative act_time is a delay still to run: step() does nothing until it reaches zero.
    a.act_time = -(int32_t)a.repeat_delay;
    if (a.playback_time != 0) {
        if (!a.playback_now) a.act_time = -(int32_t)a.playback_delay;
        a.playback_now = !a.playback_now;
        // Swapping the ends lets the path functions run from start to end on both legs.
        std::swap(a.start_value, a.end_value);
        a.time = a.playback_now ? (int32_t)a.playback_time : r->forward_time;
    }
}

void step(RunningAnim* r, uint32_t elapsed) {
    lv_anim_t& a = r->a;
    a.act_time += (int32_t)elapsed;
    if (a.act_time < 0) return;
    if (!a.start_cb_called) {
        a.start_cb_called = 1;
        // Turns the range into offsets from the live value, read once the delay is over: 0..100
        // with a live value of 30 becomes 30..130.
        if (a.get_value_cb) {
            int32_t shift = a.get_value_cb(&a) - a.start_value;
            a.start_value += shift;
            a.end_value += shift;
        }
        if (a.start_cb) {
            a.start_cb(&a);
            if (!exists(r)) return;
        }
    }
    if (a.act_time > a.time) a.act_time = a.time;
    int32_t v = a.path_cb ? a.path_cb(&a) : lv_anim_path_linear(&a);
    // Unchanged values are not sent again, except at the end of a leg, where the final value is
    // always applied.
    if (v != a.current_value || a.act_time >= a.time) {
        a.current_value = v;
        if (a.exec_cb) a.exec_cb(a.var, v);
        if (!exists(r)) return;
    }
    if (a.act_time >= a.time) finish_round(r);
}

void anim_timer_cb(lv_timer_t*) {
    // Callbacks may add or remove entries, so the pass walks a copy; animations started during it
    // wait for the next pass.
    std::vector<RunningAnim*> snapshot;
    for (auto& p : g_anims)
        snapshot.push_back(p.get());
    uint32_t now = lv_tick_get();
    for (RunningAnim* r : snapshot) {
        if (!exists(r)) continue;
        // Unsigned subtraction stays correct when the tick counter wraps.
        uint32_t elapsed = now - r->last_tick;
        r->last_tick = now;
        step(r, elapsed);
    }
}

int32_t progress(const lv_anim_t* a) {
    // A zero duration counts as finished, which also avoids dividing by zero.
    if (a->time <= 0) return LV_ANIM_RESOLUTION;
    return (int32_t)((int64_t)a->act_time * LV_ANIM_RESOLUTION / a->time);
}

int32_t map_progress(const lv_anim_t* a, double t) {
    return a->start_value + (int32_t)std::lround((double)(a->end_value - a->start_value) * t);
}

}  // namespace

// Overwrites the whole descriptor, so call it before setting any field.
void lv_anim_init(lv_anim_t* a) {
    *a = lv_anim_t{};
    a->time = 500;
    a->start_value = 0;
    a->end_value = 100;
    a->repeat_cnt = 1;
    a->path_cb = lv_anim_path_linear;
    a->early_apply = 1;
}

lv_anim_t* lv_anim_start(const lv_anim_t* a) {
    // An earlier animation of the same variable and callback is replaced without its ready_cb.
    if (a->exec_cb) lv_anim_del(a->var, a->exec_cb);
    ensure_timer();
    auto r = std::make_unique<RunningAnim>();
    r->a = *a;
    r->a.current_value = INT32_MIN;
    r->forward_time = a->time;
    r->last_tick = lv_tick_get();
    RunningAnim* raw = r.get();
    g_anims.push_back(std::move(r));
    // Shows the start value at once, even during a delay. With get_value_cb the real start is not
    // known until the first step, so this is skipped.
    if (raw->a.early_apply && !raw->a.get_value_cb && raw->a.exec_cb && raw->a.var) {
        raw->a.current_value = raw->a.start_value;
        raw->a.exec_cb(raw->a.var, raw->a.start_value);
    }
    return exists(raw) ? &raw->a : nullptr;
}

// A null argument matches anything. Matches are collected first because removal alters the list,
// and a deleted_cb may already have removed a later one.
bool lv_anim_del(void* var, lv_anim_exec_xcb_t exec_cb) {
    bool removed = false;
    std::vector<RunningAnim*> victims;
    for (auto& p : g_anims)
        if ((var == nullptr || p->a.var == var) && (exec_cb == nullptr || p->a.exec_cb == exec_cb))
            victims.push_back(p.get());
    for (RunningAnim* r : victims) {
        if (!exists(r)) continue;
        remove_anim(r, false);
        removed = true;
    }
    return removed;
}

void lv_anim_del_all(void) {
    while (!g_anims.empty())
        remove_anim(g_anims.back().get(), false);
}

// Unlike in lv_anim_del, a null var is no wildcard here.
lv_anim_t* lv_anim_get(void* var, lv_anim_exec_xcb_t exec_cb) {
    for (auto& p : g_anims)
        if (p->a.var == var && (exec_cb == nullptr || p->a.exec_cb == exec_cb)) return &p->a;
    return nullptr;
}

uint16_t lv_anim_count_running(void) {
    return (uint16_t)g_anims.size();
}

uint32_t lv_anim_speed_to_time(uint32_t speed, int32_t start, int32_t end) {
    uint32_t d = (uint32_t)LV_ABS(start - end);
    if (speed == 0) return 0;
    // Speed is in units per second: 200 units at 100 take 2000 ms. Results below 1 ms become 1.
    uint32_t t = (d * 1000) / speed;
    return t == 0 ? 1 : t;
}

uint32_t lv_anim_get_playtime(lv_anim_t* a) {
    if (a->repeat_cnt == LV_ANIM_REPEAT_INFINITE) return LV_ANIM_PLAYTIME_INFINITE;
    uint32_t one = (uint32_t)a->time + a->playback_delay + a->playback_time;
    return one * a->repeat_cnt + a->repeat_delay * (a->repeat_cnt ? a->repeat_cnt - 1 : 0) +
           (uint32_t)LV_MAX(0, -a->act_time);
}

void lv_anim_refr_now(void) {
    anim_timer_cb(nullptr);
}

int32_t lv_anim_path_linear(const lv_anim_t* a) {
    int32_t p = progress(a);
    return a->start_value +
           (int32_t)(((int64_t)(a->end_value - a->start_value) * p) >> LV_ANIM_RES_SHIFT);
}
int32_t lv_anim_path_ease_in(const lv_anim_t* a) {
    double t = progress(a) / (double)LV_ANIM_RESOLUTION;
    return map_progress(a, t * t * t);
}
int32_t lv_anim_path_ease_out(const lv_anim_t* a) {
    double t = 1.0 - progress(a) / (double)LV_ANIM_RESOLUTION;
    return map_progress(a, 1.0 - t * t * t);
}
int32_t lv_anim_path_ease_in_out(const lv_anim_t* a) {
    double t = progress(a) / (double)LV_ANIM_RESOLUTION;
    double v = t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
    return map_progress(a, v);
}
int32_t lv_anim_path_overshoot(const lv_anim_t* a) {
    double t = progress(a) / (double)LV_ANIM_RESOLUTION - 1.0;
    // Carries the curve past the end value before it settles back on it.
    const double s = 1.70158;
    return map_progress(a, t * t * ((s + 1) * t + s) + 1);
}
int32_t lv_anim_path_bounce(const lv_anim_t* a) {
    double t = progress(a) / (double)LV_ANIM_RESOLUTION;
    double v;
    // Four parabolas that each meet the next at 1, the end value, with ever shallower dips
    // between.
    if (t < 1 / 2.75)
        v = 7.5625 * t * t;
    else if (t < 2 / 2.75) {
        t -= 1.5 / 2.75;
        v = 7.5625 * t * t + 0.75;
    } else if (t < 2.5 / 2.75) {
        t -= 2.25 / 2.75;
        v = 7.5625 * t * t + 0.9375;
    } else {
        t -= 2.625 / 2.75;
        v = 7.5625 * t * t + 0.984375;
    }
    return map_progress(a, v);
}
int32_t lv_anim_path_step(const lv_anim_t* a) {
    return a->act_time >= a->time ? a->end_value : a->start_value;
}

void lvgl_core::anim_reset() {
    // Drops the entries without calling ready_cb or deleted_cb.
    g_anims.clear();
    globals().anim_timer = nullptr;  // freed with the timer list
}
