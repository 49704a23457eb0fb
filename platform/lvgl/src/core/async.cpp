// Deferred calls: any thread queues, lv_timer_handler runs them on the GUI thread.
#include <deque>
#include <mutex>

#include "core/internal.h"

namespace {

struct AsyncCall {
    uint64_t seq;
    lv_async_cb_t cb;
    void* user_data;
};

std::mutex g_mutex;
std::deque<AsyncCall> g_queue;
uint64_t g_next_seq = 0;

}  // namespace

lv_res_t lv_async_call(lv_async_cb_t async_xcb, void* user_data) {
    if (!async_xcb) return LV_RES_INV;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_queue.push_back({g_next_seq++, async_xcb, user_data});
    return LV_RES_OK;
}

lv_res_t lv_async_call_cancel(lv_async_cb_t async_xcb, void* user_data) {
    std::lock_guard<std::mutex> lock(g_mutex);
    lv_res_t res = LV_RES_INV;
    for (auto it = g_queue.begin(); it != g_queue.end();) {
        if (it->cb == async_xcb && it->user_data == user_data) {
            it = g_queue.erase(it);
            res = LV_RES_OK;
        } else {
            ++it;
        }
    }
    return res;
}

// Runs the calls queued before this pass began, one at a time and without the lock held, so a
// call may queue or cancel others; calls queued meanwhile wait for the next pass.
void lvgl_core::async_run_pending() {
    uint64_t limit;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        limit = g_next_seq;
    }
    for (;;) {
        AsyncCall call;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            if (g_queue.empty() || g_queue.front().seq >= limit) return;
            call = g_queue.front();
            g_queue.pop_front();
        }
        call.cb(call.user_data);
    }
}

void lvgl_core::async_reset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_queue.clear();
}
