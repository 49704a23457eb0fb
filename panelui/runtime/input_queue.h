// The events of one input source (the board's keys, the GUI's encoder, the touch screen) waiting
// for their reader, in the order they came. Every source keeps one rule: no change of an input is
// lost or reordered, and a press and its release that both came before a read are both taken at
// that read, in order (take, then take_release_of), however late the reader comes; a paced reader
// takes one event (or such a pair) per pace and the rest wait for it.
//
// Only reports that repeat a value are folded: an event with the same key and state as the event
// put before it (a drag, a turn, a fader moving, a held key's repeats) replaces the untaken last
// event when that one was such a repeat too. A change (a press, a release, another key or state)
// is never replaced, so a fast tap is a press and then a release.
//
// The queue holds `Capacity` events. A source that reports faster than it is read for that long
// loses the newest events; they are counted, and the main loop's check (input_losses_say, every
// pass) says them with the source's name and their true count: at once when they start, then at
// most once every 10 s of the monotonic clock, the tail of a burst too when no later loss comes.
//
// `Event` has `key_value` and `key_state`; state 1 is a release. Not locked: the owner keeps it
// on one thread or under its own mutex.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr uint64_t kInputQueueLossReportMs = 10000;

// The losses of one source, and their line. Every live report is checked by input_losses_say.
class InputLossReport {
  public:
    explicit InputLossReport(const char* source);
    ~InputLossReport();
    InputLossReport(const InputLossReport&) = delete;
    InputLossReport& operator=(const InputLossReport&) = delete;

    // One event lost (any thread).
    void note() {
        total_.fetch_add(1, std::memory_order_relaxed);
        unsaid_.fetch_add(1, std::memory_order_relaxed);
    }
    uint64_t total() const { return total_.load(std::memory_order_relaxed); }
    // Prints the losses not yet said when a line is due at `now_ms` (monotonic): none was said
    // before, or the last line is kInputQueueLossReportMs old. True when it printed.
    bool say_due(uint64_t now_ms);

  private:
    const char* source_;
    std::atomic<uint64_t> total_{0};
    std::atomic<uint64_t> unsaid_{0};
    bool said_once_ = false;  // the checker's thread
    uint64_t said_ms_ = 0;
};

// Every source's due loss line, on the monotonic clock (the main loop, once a pass). The number
// of lines printed.
int input_losses_say();

template <typename Event, size_t Capacity>
class InputQueue {
    static_assert(Capacity >= 2, "a press and its release must fit");

  public:
    explicit InputQueue(const char* source) : losses_(source) {}

    // Puts `event` behind the untaken ones (or folds a repeated value); false when it was lost.
    bool put(const Event& event) {
        const bool repeat = has_last_ && same(event, last_);
        last_ = event;
        has_last_ = true;
        if (repeat && count_ > 0) {
            Slot& back = slots_[(head_ + count_ - 1) % Capacity];
            if (back.repeat && same(back.event, event)) {
                back.event = event;
                return true;
            }
        }
        if (count_ == Capacity) {
            losses_.note();
            return false;
        }
        slots_[(head_ + count_) % Capacity] = Slot{event, repeat};
        ++count_;
        return true;
    }

    // The oldest untaken event, removed; false when none waits.
    bool take(Event& event) {
        if (count_ == 0) return false;
        event = slots_[head_].event;
        head_ = (head_ + 1) % Capacity;
        --count_;
        return true;
    }

    // True when the oldest untaken event is the release of `taken` (a press, a repeat or a long
    // press of the same key).
    bool release_of_waits(const Event& taken) const {
        const Event* next = front();
        return next && taken.key_state != kRelease && next->key_state == kRelease &&
               next->key_value == taken.key_value;
    }
    // That release, removed: a reader takes a press and its release that both came before its
    // read at that one read, so a tap costs a paced reader one read.
    bool take_release_of(const Event& taken, Event& release) {
        return release_of_waits(taken) && take(release);
    }

    // The oldest untaken event, left in place.
    const Event* front() const { return count_ == 0 ? nullptr : &slots_[head_].event; }
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    uint64_t lost_count() const { return losses_.total(); }

    // Forgets every untaken event and the last one put.
    void clear() {
        head_ = count_ = 0;
        has_last_ = false;
        last_ = Event{};
    }

  private:
    static constexpr uint32_t kRelease = 1;

    struct Slot {
        Event event{};
        bool repeat = false;  // same key and state as the event put before it
    };

    static bool same(const Event& a, const Event& b) {
        return a.key_value == b.key_value && a.key_state == b.key_state;
    }

    InputLossReport losses_;
    std::array<Slot, Capacity> slots_{};
    size_t head_ = 0;
    size_t count_ = 0;
    Event last_{};
    bool has_last_ = false;
};
