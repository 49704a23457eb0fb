/*
 * Forwards notes, counts and waits to one shared ArrivalCounter, built on first use and therefore
 * ready for the earliest caller.
 */
#include "mediacore/runtime/command_loop_wake.h"

#include "common/arrival_counter.h"

namespace {
ArrivalCounter& wakes() {
    static ArrivalCounter counter;
    return counter;
}
}  // namespace

void command_loop_wake_note() {
    wakes().note();
}

uint64_t command_loop_wake_count() {
    return wakes().count();
}

bool command_loop_wake_wait(uint64_t seen, uint32_t timeout_ms) {
    return wakes().wait(seen, timeout_ms);
}
