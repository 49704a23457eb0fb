// The one way the programs and the supervisor start a thread. A thread the system cannot start
// (out of processes or memory) is said with "pthread_create" and the system's reason, and the
// caller goes on without that thread's work: nothing ends on an uncaught exception.
// Any thread.
#pragma once

#include <pthread.h>

#include <cerrno>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace host {

// Prints "pthread_create: <the reason of `error`>" to standard error and leaves `error` in errno.
// The first failure is said at once, later ones at most once every ten seconds with their count.
void thread_start_failed(int error);

// Starts f(args...) on a thread of its own and hands it back. When the system cannot start one,
// says so and hands back an empty thread (not joinable), errno the reason: nothing of f has run.
template <typename F, typename... Args>
std::thread thread_start(F&& f, Args&&... args) {
    try {
        return std::thread(std::forward<F>(f), std::forward<Args>(args)...);
    } catch (const std::system_error& failure) {
        thread_start_failed(failure.code().value());
    } catch (const std::bad_alloc&) {
        thread_start_failed(ENOMEM);
    }
    return std::thread();
}

// The same for a thread nobody joins: true when it runs.
template <typename F, typename... Args>
bool thread_start_detached(F&& f, Args&&... args) {
    std::thread thread = thread_start(std::forward<F>(f), std::forward<Args>(args)...);
    if (!thread.joinable()) return false;
    thread.detach();
    return true;
}

// For threads kept as pthread handles (their attributes set by the caller): pthread_create, and a
// failure said as above. 0 or the error number.
int thread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                  void* argument);

}  // namespace host
