/*
 * Keeps an arrival count under a mutex and wakes waiting threads when it grows.
 */
#include "common/arrival_counter.h"

#include <chrono>

void ArrivalCounter::note() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        ++count_;
    }
    changed_.notify_all();
}

uint64_t ArrivalCounter::count() {
    std::lock_guard<std::mutex> hold(lock_);
    return count_;
}

bool ArrivalCounter::wait(uint64_t seen, uint32_t timeout_ms) {
    std::unique_lock<std::mutex> hold(lock_);
    // An arrival between count() and wait() already makes the predicate true, so it isn't missed.
    return changed_.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                             [this, seen] { return count_ != seen; });
}
