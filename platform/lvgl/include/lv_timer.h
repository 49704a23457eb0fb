// Tick, timers, calls deferred to the GUI thread, and animations.
#pragma once

#include "lv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// The tick may be advanced from any thread; everything else runs on the GUI thread.
void lv_tick_inc(uint32_t tick_period);
uint32_t lv_tick_get(void);
// Stays correct when the 32-bit tick wraps: from 0xFFFFFFF0 to 0x10 it gives 32.
uint32_t lv_tick_elaps(uint32_t prev_tick);

struct _lv_timer_t;
typedef void (*lv_timer_cb_t)(struct _lv_timer_t*);

typedef struct _lv_timer_t {
    uint32_t period;
    // The tick from which the period is measured: a timer is due once at least period has elapsed
    // since then. lv_timer_reset moves it to now, which postpones the next run by a full period.
    uint32_t last_run;
    lv_timer_cb_t timer_cb;
    void* user_data;
    int32_t repeat_count;  // -1: for ever
    uint32_t paused : 1;
} lv_timer_t;

// To be called repeatedly from the GUI thread. It returns the milliseconds until the next timer is
// due, which the calling loop can use as its sleep time.
uint32_t lv_timer_handler(void);
lv_timer_t* lv_timer_create(lv_timer_cb_t timer_xcb, uint32_t period, void* user_data);
lv_timer_t* lv_timer_create_basic(void);
void lv_timer_del(lv_timer_t* timer);
void lv_timer_pause(lv_timer_t* timer);
void lv_timer_resume(lv_timer_t* timer);
void lv_timer_set_cb(lv_timer_t* timer, lv_timer_cb_t timer_cb);
void lv_timer_set_period(lv_timer_t* timer, uint32_t period);
void lv_timer_ready(lv_timer_t* timer);
void lv_timer_set_repeat_count(lv_timer_t* timer, int32_t repeat_count);
void lv_timer_reset(lv_timer_t* timer);
void lv_timer_enable(bool en);
lv_timer_t* lv_timer_get_next(lv_timer_t* timer);

// Calls queued from any thread; each runs once on the GUI thread at the next lv_timer_handler.
typedef void (*lv_async_cb_t)(void*);
// Only the pointer is queued, so what user_data points to has to stay alive until the callback has
// run or the call is cancelled.
lv_res_t lv_async_call(lv_async_cb_t async_xcb, void* user_data);
// Callback and user_data both have to match those of the queued call.
lv_res_t lv_async_call_cancel(lv_async_cb_t async_xcb, void* user_data);

struct _lv_anim_t;
typedef int32_t (*lv_anim_path_cb_t)(const struct _lv_anim_t*);
typedef void (*lv_anim_exec_xcb_t)(void*, int32_t);
typedef void (*lv_anim_custom_exec_cb_t)(struct _lv_anim_t*, int32_t);
typedef void (*lv_anim_ready_cb_t)(struct _lv_anim_t*);
typedef void (*lv_anim_start_cb_t)(struct _lv_anim_t*);
typedef int32_t (*lv_anim_get_value_cb_t)(struct _lv_anim_t*);
typedef void (*lv_anim_deleted_cb_t)(struct _lv_anim_t*);

// The largest value of the 16-bit repeat_cnt, so the highest finite count is 65534.
#define LV_ANIM_REPEAT_INFINITE 0xFFFF
#define LV_ANIM_PLAYTIME_INFINITE 0xFFFFFFFF
// Fixed-point scale for progress, tied to the shift below (1 << 10 = 1024), so the two must change
// together. A quarter of the way is 256; over a range of 80 that is 256 * 80 >> 10 = 20.
#define LV_ANIM_RESOLUTION 1024
#define LV_ANIM_RES_SHIFT 10

// Filled in by lv_anim_init and then the setters before lv_anim_start; initialising afterwards
// would wipe what was set. var and exec_cb together identify an animation in the delete and lookup
// calls.
typedef struct _lv_anim_t {
    void* var;
    lv_anim_exec_xcb_t exec_cb;
    lv_anim_start_cb_t start_cb;
    lv_anim_ready_cb_t ready_cb;
    lv_anim_deleted_cb_t deleted_cb;
    lv_anim_get_value_cb_t get_value_cb;
    void* user_data;
    lv_anim_path_cb_t path_cb;
    int32_t start_value;
    int32_t current_value;
    int32_t end_value;
    int32_t time;
    int32_t act_time;  // negative while the delay runs
    uint32_t playback_delay;
    uint32_t playback_time;
    uint32_t repeat_delay;
    uint16_t repeat_cnt;
    // Applies the start value at once, while the delay still runs, instead of leaving the variable
    // untouched until the first step.
    uint8_t early_apply : 1;
    uint8_t playback_now : 1;
    uint8_t run_round : 1;
    uint8_t start_cb_called : 1;
} lv_anim_t;

void lv_anim_init(lv_anim_t* a);
static inline void lv_anim_set_var(lv_anim_t* a, void* var) {
    a->var = var;
}
static inline void lv_anim_set_exec_cb(lv_anim_t* a, lv_anim_exec_xcb_t exec_cb) {
    a->exec_cb = exec_cb;
}
// Stored as a signed value, so the duration has to stay within 2147483647.
static inline void lv_anim_set_time(lv_anim_t* a, uint32_t duration) {
    a->time = (int32_t)duration;
}
// The delay shares act_time with the progress: 300 is stored as -300, and playing begins when the
// count reaches 0.
static inline void lv_anim_set_delay(lv_anim_t* a, uint32_t delay) {
    a->act_time = -(int32_t)delay;
}
// Also sets current_value, so the descriptor holds the start value before any step has been
// computed.
static inline void lv_anim_set_values(lv_anim_t* a, int32_t start, int32_t end) {
    a->start_value = start;
    a->current_value = start;
    a->end_value = end;
}
static inline void lv_anim_set_path_cb(lv_anim_t* a, lv_anim_path_cb_t path_cb) {
    a->path_cb = path_cb;
}
static inline void lv_anim_set_start_cb(lv_anim_t* a, lv_anim_start_cb_t start_cb) {
    a->start_cb = start_cb;
}
static inline void lv_anim_set_get_value_cb(lv_anim_t* a, lv_anim_get_value_cb_t cb) {
    a->get_value_cb = cb;
}
static inline void lv_anim_set_ready_cb(lv_anim_t* a, lv_anim_ready_cb_t ready_cb) {
    a->ready_cb = ready_cb;
}
static inline void lv_anim_set_deleted_cb(lv_anim_t* a, lv_anim_deleted_cb_t cb) {
    a->deleted_cb = cb;
}
// The duration of the way back from the end to the start value; 0 means there is none.
static inline void lv_anim_set_playback_time(lv_anim_t* a, uint32_t time) {
    a->playback_time = time;
}
static inline void lv_anim_set_playback_delay(lv_anim_t* a, uint32_t delay) {
    a->playback_delay = delay;
}
static inline void lv_anim_set_repeat_count(lv_anim_t* a, uint16_t cnt) {
    a->repeat_cnt = cnt;
}
static inline void lv_anim_set_repeat_delay(lv_anim_t* a, uint32_t delay) {
    a->repeat_delay = delay;
}
static inline void lv_anim_set_early_apply(lv_anim_t* a, bool en) {
    a->early_apply = en;
}
static inline void lv_anim_set_user_data(lv_anim_t* a, void* user_data) {
    a->user_data = user_data;
}
static inline void* lv_anim_get_user_data(lv_anim_t* a) {
    return a->user_data;
}
// Gives the delay still to run while act_time is negative. Once the animation plays, the result is
// the elapsed time negated: 120 gives -120.
static inline int32_t lv_anim_get_delay(lv_anim_t* a) {
    return -a->act_time;
}

// Copies the descriptor; a running animation of the same variable and callback is replaced.
lv_anim_t* lv_anim_start(const lv_anim_t* a);
// A NULL exec_cb matches all animations of var. Call this before freeing var, since a running
// animation would go on writing to it.
bool lv_anim_del(void* var, lv_anim_exec_xcb_t exec_cb);
void lv_anim_del_all(void);
lv_anim_t* lv_anim_get(void* var, lv_anim_exec_xcb_t exec_cb);
uint16_t lv_anim_count_running(void);
// speed is in value units per second: going from 0 to 50 at 100 takes 500 ms.
uint32_t lv_anim_speed_to_time(uint32_t speed, int32_t start, int32_t end);
uint32_t lv_anim_get_playtime(lv_anim_t* a);
void lv_anim_refr_now(void);

int32_t lv_anim_path_linear(const lv_anim_t* a);
int32_t lv_anim_path_ease_in(const lv_anim_t* a);
int32_t lv_anim_path_ease_out(const lv_anim_t* a);
int32_t lv_anim_path_ease_in_out(const lv_anim_t* a);
// Passes the end value before settling on it, so exec_cb has to cope with values outside the start
// to end range.
int32_t lv_anim_path_overshoot(const lv_anim_t* a);
int32_t lv_anim_path_bounce(const lv_anim_t* a);
// Holds the start value for the whole duration and jumps to the end value when the time is up.
int32_t lv_anim_path_step(const lv_anim_t* a);

#ifdef __cplusplus
}
#endif
