/*
 * Decides whether a queued unit ends the consumer's sleep, and carries sleep and wake out on a
 * futex word that `queued` raises under the queue lock and `wake` signals after the unlock.
 */
#include "mediacore/outputs/h264/handoff_gate.h"

#include <errno.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t),
              "the futex word is the atomic's own storage");

uint32_t HandoffRule::begin_sleep() {
    sleeping = true;
    bounded = flowing;
    return flowing ? hold_ms : 0;
}

bool HandoffRule::wakes_for(HandoffUnit unit) {
    if (!sleeping) return false;
    if (unit == HandoffUnit::Sound && bounded) return false;
    sleeping = false;
    return true;
}

bool HandoffGate::queued(HandoffUnit unit) {
    if (!rule_.wakes_for(unit)) return false;
    // Raised before the kernel call, so a consumer that has unlocked but does not sleep yet finds
    // its ticket stale and returns at once.
    word_.fetch_add(1);
    wakes_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void HandoffGate::wake() {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr,
            0);
}

bool HandoffGate::sleep(uint32_t ticket, uint32_t bound_ms) {
    // The timeout is relative: 1500 ms become 1 s and 500000000 ns.
    timespec bound{static_cast<time_t>(bound_ms / 1000),
                   static_cast<long>(bound_ms % 1000) * 1000000L};
    const long r = syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word_), FUTEX_WAIT_PRIVATE,
                           ticket, bound_ms ? &bound : nullptr, nullptr, 0);
    return r != 0 && errno == ETIMEDOUT;
}
