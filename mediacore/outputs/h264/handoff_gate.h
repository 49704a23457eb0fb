// The wake rule between the producers of one output (the encoder's status thread with pictures,
// an audio capture thread with sound frames, the control side with a stop or a request) and the
// output's own thread, so that the output thread is woken about once per picture, not once per
// unit:
// - a picture, a stop or a request wakes a sleeping consumer at once;
// - a sound frame wakes the consumer only when it sleeps without a bound (nothing came for a
//   while). While media flows the consumer sleeps at most `hold_ms`, so a sound frame goes with
//   the next picture or, when no picture comes (sound only, a stalled encoder), at the latest
//   `hold_ms` after it was queued;
// - a producer calls the kernel only when the consumer sleeps: a busy consumer costs nothing, and
//   one wake is one futex call on each side (a condition variable costs a third one, since its
//   waiter takes the mutex back as contended and so wakes nobody at the unlock).
//
// Every gate member except `wake` and `wakes` is guarded by the caller's queue lock: producers
// call `queued` under it after queuing, and `wake` after unlocking when `queued` said so
// (`hand_over` does both); the one consumer calls `wait` with the lock held and `took` after
// taking everything queued.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

enum class HandoffUnit {
    Picture,  // wakes at once
    Sound,    // may wait for the next picture, at most the hold
    Request,  // a stop or other control request: wakes at once
};

// The decisions alone, without threads: which sleep comes next and which unit ends it.
struct HandoffRule {
    explicit HandoffRule(uint32_t hold) : hold_ms(hold) {}
    const uint32_t hold_ms;
    bool flowing = false;   // the last pass took something
    bool sleeping = false;  // the consumer sleeps (or is about to)
    bool bounded = false;   // ... and its sleep ends by itself within hold_ms

    // The consumer goes to sleep: answers the sleep's bound in ms, 0 for none.
    uint32_t begin_sleep();
    // A producer queued `unit`: true when the sleeping consumer must be woken (it then counts as
    // awake, so a second producer does not wake it again).
    bool wakes_for(HandoffUnit unit);
    // The consumer took `count` units in one pass.
    void took(size_t count) { flowing = count > 0; }
};

class HandoffGate {
  public:
    explicit HandoffGate(uint32_t hold_ms) : rule_(hold_ms) {}
    HandoffGate(const HandoffGate&) = delete;
    HandoffGate& operator=(const HandoffGate&) = delete;

    // Producer, under the queue lock, after queuing: true when wake() must follow the unlock.
    bool queued(HandoffUnit unit);
    void wake();
    // Producer, the whole step: under `mutex` (the queue lock) runs `change`, which queues `unit`
    // or raises a request and answers whether it did (false: it dropped the unit), then wakes the
    // consumer after the unlock when it must, so the woken thread does not meet the lock held.
    template <class Change>
    void hand_over(std::mutex& mutex, HandoffUnit unit, Change change) {
        bool must_wake = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            must_wake = change() && queued(unit);
        }
        if (must_wake) wake();
    }

    // Consumer, with the queue lock held: returns with it held once has_work() holds, or once a
    // bounded sleep ran out (then has_work() may still be false).
    template <class HasWork>
    void wait(std::unique_lock<std::mutex>& lock, HasWork has_work) {
        while (!has_work()) {
            const uint32_t bound = rule_.begin_sleep();
            const uint32_t ticket = word_.load();
            lock.unlock();
            const bool ran_out = sleep(ticket, bound);
            lock.lock();
            rule_.sleeping = false;
            if (ran_out) return;
        }
    }
    // Consumer, under the lock: what the last pass took.
    void took(size_t count) { rule_.took(count); }
    // Under the lock: the consumer sleeps.
    bool sleeping() const { return rule_.sleeping; }
    // Wakes issued by producers so far.
    uint64_t wakes() const { return wakes_.load(); }

  private:
    // true when the bound ran out; returns early once word_ is no longer `ticket`.
    bool sleep(uint32_t ticket, uint32_t bound_ms);

    HandoffRule rule_;
    std::atomic<uint32_t> word_{0};  // raised by each wake; the consumer sleeps on it
    std::atomic<uint64_t> wakes_{0};
};
