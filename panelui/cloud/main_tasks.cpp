/*
 * A mutex-guarded queue of callables, filled one at a time and emptied as a whole batch.
 */
#include "panelui/cloud/main_tasks.h"

#include <deque>
#include <mutex>

#include "panelui/runtime/loop_wake.h"

namespace {
std::mutex g_mutex;
std::deque<std::function<void()>> g_tasks;
}  // namespace

void main_task_post(std::function<void()> task) {
    if (!task) return;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_tasks.push_back(std::move(task));
    }
    loop_wake_note();
}

int main_tasks_run() {
    std::deque<std::function<void()>> due;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Swapping the queue out frees the lock before the tasks run, so a task may itself post;
        // that one waits for the next call.
        due.swap(g_tasks);
    }
    for (auto& task : due)
        task();
    return static_cast<int>(due.size());
}
