// Tick, timers, deferred calls from other threads, animations.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/lvgl/testkit/lvgl_testkit.h"

namespace {

// Drives LVGL's clock by hand and checks when timers, deferred calls and animations run. The
// harness advances the tick in small steps and calls the handler, so the expected times are exact
// and do not depend on the speed of the machine. Callbacks are plain functions that report through
// globals, which the tests reset before use. Deferred calls may be queued from any thread, but
// they run only inside the handler.
class LvTimers : public ::testing::Test {
  protected:
    lvgl_testkit::Harness hx{200, 100};
};

std::vector<uint32_t> g_runs;
void record_run(lv_timer_t*) {
    g_runs.push_back(lv_tick_get());
}

TEST_F(LvTimers, PeriodPauseReadyAndRepeatCount) {
    g_runs.clear();
    uint32_t t0 = lv_tick_get();
    lv_timer_t* t = lv_timer_create(record_run, 100, nullptr);
    // In steps of 10 ms the timer runs at 100 and 200. The run stops at 250, short of the third
    // period.
    hx.run(250, 10);
    ASSERT_EQ(g_runs.size(), 2u);
    EXPECT_EQ(g_runs[0] - t0, 100u);
    EXPECT_EQ(g_runs[1] - t0, 200u);
    lv_timer_pause(t);
    hx.run(300, 10);
    EXPECT_EQ(g_runs.size(), 2u);
    lv_timer_resume(t);
    lv_timer_ready(t);
    // Called directly, without moving the tick, so the third run can only come from the ready
    // mark.
    lv_timer_handler();
    EXPECT_EQ(g_runs.size(), 3u);  // ready: runs at the next handler pass
    // Allows one more run, after which LVGL deletes the timer. From then on t must not be used.
    lv_timer_set_repeat_count(t, 1);
    hx.run(500, 10);
    EXPECT_EQ(g_runs.size(), 4u);  // then it deletes itself
}

void self_deleting(lv_timer_t* t) {
    g_runs.push_back(1);
    lv_timer_del(t);
}

TEST_F(LvTimers, ATimerMayDeleteItselfInItsCallback) {
    g_runs.clear();
    lv_timer_create(self_deleting, 10, nullptr);
    // At a period of 10 ms this leaves time for about ten runs, so a count of 1 shows that the
    // timer is gone.
    hx.run(100, 5);
    EXPECT_EQ(g_runs.size(), 1u);
}

std::atomic<int> g_async_sum{0};
std::thread::id g_main_id;
std::atomic<bool> g_wrong_thread{false};
// The argument is a small number carried in the pointer itself, so there is nothing to allocate or
// free.
void add_async(void* p) {
    if (std::this_thread::get_id() != g_main_id) g_wrong_thread = true;
    g_async_sum += (int)(intptr_t)p;
}

TEST_F(LvTimers, AsyncCallsFromWorkerThreadsRunOnTheHandlerThread) {
    g_async_sum = 0;
    // A plain variable is enough because it is written before the workers start.
    g_main_id = std::this_thread::get_id();
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([] {
            for (int i = 0; i < 250; ++i) {
                lv_async_call(add_async, (void*)(intptr_t)1);
                lv_tick_inc(1);  // the tick too may come from another thread
            }
        });
    // All workers must finish first, so that every call is queued before the checks: 4 threads
    // times 250 calls, each adding 1, give 1000.
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(g_async_sum.load(), 0);  // nothing runs before the handler
    lv_timer_handler();
    EXPECT_EQ(g_async_sum.load(), 1000);
    EXPECT_FALSE(g_wrong_thread.load());
    lv_timer_handler();
    EXPECT_EQ(g_async_sum.load(), 1000);  // each call runs once
}

// Cancelling matches on both the function and its argument, so p must equal the value the other
// call was queued with.
void cancel_other(void* p) {
    lv_async_call_cancel(add_async, p);
}

TEST_F(LvTimers, AsyncCancelRemovesPendingCalls) {
    g_async_sum = 0;
    g_main_id = std::this_thread::get_id();
    lv_async_call(add_async, (void*)(intptr_t)5);
    lv_async_call(add_async, (void*)(intptr_t)7);
    EXPECT_EQ(lv_async_call_cancel(add_async, (void*)(intptr_t)5), LV_RES_OK);
    // The first cancel removed the only call with 5, so nothing matches now. The call with 7 stays
    // queued.
    EXPECT_EQ(lv_async_call_cancel(add_async, (void*)(intptr_t)5), LV_RES_INV);
    // A call may cancel a later one queued for the same pass.
    lv_async_call(cancel_other, (void*)(intptr_t)100);
    // Queued after the cancelling call, so it is removed before its turn comes. The sum stays at 7
    // and does not reach 107.
    lv_async_call(add_async, (void*)(intptr_t)100);
    lv_timer_handler();
    EXPECT_EQ(g_async_sum.load(), 7);
}

// Starts outside the animated range of 0 to 900, so the first 0 applied can be told from no call
// at all.
int32_t g_anim_value = -1;
int g_anims_ready = 0;
void anim_exec(void*, int32_t v) {
    g_anim_value = v;
}
void anim_ready(lv_anim_t*) {
    ++g_anims_ready;
}

TEST_F(LvTimers, AnimationRunsFromStartToEndAfterItsDelay) {
    g_anims_ready = 0;
    // Only its address matters, as the key that identifies the animation. anim_exec ignores it and
    // writes to g_anim_value.
    static int var;
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, &var);
    lv_anim_set_exec_cb(&a, anim_exec);
    lv_anim_set_values(&a, 0, 900);
    lv_anim_set_time(&a, 300);
    lv_anim_set_delay(&a, 100);
    lv_anim_set_ready_cb(&a, anim_ready);
    lv_anim_start(&a);
    EXPECT_EQ(g_anim_value, 0);  // applied at once
    hx.run(250, 10);
    // After the delay of 100 ms, 150 of the 300 ms have passed, so the linear path is halfway: 450
    // of 900.
    EXPECT_EQ(g_anim_value, 450);
    hx.run(200, 10);
    EXPECT_EQ(g_anim_value, 900);
    EXPECT_EQ(g_anims_ready, 1);
    EXPECT_EQ(lv_anim_count_running(), 0);
}

TEST_F(LvTimers, BarValueAnimatesOverItsAnimTime) {
    lv_obj_t* bar = lv_bar_create(lv_scr_act());
    // Must be set before the value, since the animation takes its duration when it starts.
    lv_obj_set_style_anim_time(bar, 1000, 0);
    lv_bar_set_value(bar, 80, LV_ANIM_ON);
    EXPECT_EQ(lv_bar_get_value(bar), 80);  // the set value at once; the drawing follows
    EXPECT_EQ(lv_anim_count_running(), 1);
    hx.run(1100, 10);
    EXPECT_EQ(lv_anim_count_running(), 0);
    lv_obj_del(bar);  // deleting during or after an animation leaves nothing behind
}

}  // namespace
