/*
 * Sends failed thread starts through one reporting function: thread_create passes on the number
 * pthread_create returned, while the header's templates pass the code of the exception they
 * caught. A RepeatLimit shared by all threads decides whether the failure is printed, and the hook
 * follows only a printed line.
 */
#include "platform/thread_start.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/repeat_limit.h"
#include "platform/thread_start_hook.h"

namespace host {

namespace {
std::atomic<void (*)(int)> g_failure_hook{nullptr};
}  // namespace

void thread_start_failure_hook(void (*hook)(int error)) {
    g_failure_hook.store(hook);
}

void thread_start_failed(int error) {
    static std::mutex lock;
    static RepeatLimit limit(10000);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t now_ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    bool said = false;
    {
        // Covers both the count and the print, so lines come out in the order they were counted.
        std::lock_guard<std::mutex> guard(lock);
        uint64_t count = 0;
        said = limit.note(now_ms, &count);
        if (said) {
            std::fprintf(stderr, "pthread_create: %s%s\n", std::strerror(error),
                         repeat_suffix(count, "threads not started").c_str());
            std::fflush(stderr);
        }
    }
    // The hook hears what the console hears: a failing start retried in a loop costs it no more.
    void (*hook)(int) = g_failure_hook.load();
    if (said && hook) hook(error);
    // Set last, because printing or the hook may have changed errno.
    errno = error;
}

int thread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                  void* argument) {
    const int error = pthread_create(thread, attributes, body, argument);
    if (error != 0) thread_start_failed(error);
    return error;
}

}  // namespace host
