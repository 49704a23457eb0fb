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
// loses the newest events: the first loss is printed at once with the source's name, later ones
// at most once every 10 s with their count.
//
// `Event` has `key_value` and `key_state`; state 1 is a release. Not locked: the owner keeps it
// on one thread or under its own mutex.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/time_util.h"

constexpr uint32_t kInputQueueLossReportMs = 10000;

template <typename Event, size_t Capacity>
class InputQueue {
    static_assert(Capacity >= 2, "a press and its release must fit");

  public:
    explicit InputQueue(const char* source) : source_(source) {}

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
            lost();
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
    uint64_t lost_count() const { return lost_total_; }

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

    void lost() {
        ++lost_total_;
        ++lost_unsaid_;
        const uint32_t now = static_cast<uint32_t>(now_ms());
        if (said_once_ && !elapsed_ms(said_ms_, kInputQueueLossReportMs)) return;
        std::printf("%s: input came faster than it was read, %llu event(s) lost\n", source_,
                    static_cast<unsigned long long>(lost_unsaid_));
        std::fflush(stdout);
        said_once_ = true;
        said_ms_ = now;
        lost_unsaid_ = 0;
    }

    const char* source_;
    std::array<Slot, Capacity> slots_{};
    size_t head_ = 0;
    size_t count_ = 0;
    Event last_{};
    bool has_last_ = false;
    uint64_t lost_total_ = 0;
    uint64_t lost_unsaid_ = 0;
    bool said_once_ = false;
    uint32_t said_ms_ = 0;
};
