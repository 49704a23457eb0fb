/*
 * Starts a function on a detached thread and turns a failed start into a printed reason and false.
 */
#include "panelui/runtime/thread_start.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

bool thread_start_detached(std::function<void()> run) {
    try {
        std::thread(std::move(run)).detach();
        return true;
    } catch (const std::system_error& failure) {
        // perror reads errno, so the code goes there first.
        errno = failure.code().value();
        std::perror("pthread_create");
        return false;
    }
}
