// Starting a thread the program can do without for a while: an update, a cloud session, a loader.
// Any thread.
#pragma once

#include <functional>

// Starts `run` on a detached thread of its own. When the system cannot start one (out of processes
// or memory), prints "pthread_create" with the system's reason and answers false; nothing of
// `run` has run and the caller goes on.
bool thread_start_detached(std::function<void()> run);
