// Hand-over from worker threads (cloud posts, update workers) to the main thread: a worker posts a
// task, the main loop runs the posted tasks once per pass. Stands in for the GUI port's
// main-thread queue until that lands. Posting: any thread; running: main thread only.
#pragma once

#include <functional>

void main_task_post(std::function<void()> task);
// Runs the tasks posted so far, oldest first; answers how many ran.
int main_tasks_run();
