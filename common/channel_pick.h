// The look-ups both programs' command-channel tables make: the channel of a source, and the
// channel a new source takes. The tables differ in what they hold and how they are locked; the
// callers pass what they know through small callables and hold their own locks.
#pragma once

#include <cstdint>

// The age of a 32-bit millisecond stamp at `now`, across the wrap.
inline uint32_t stamp_age(uint32_t now, uint32_t stamp) {
    return now >= stamp ? now - stamp : now - 1 - stamp;
}

// The index of the channel whose source is (type, key), or -1. Channel has `type` and `key`
// members (plain or atomic).
template <typename Channel, int N>
int channel_of_source(const Channel (&channels)[N], uint32_t type, uint64_t key) {
    for (int i = 0; i < N; ++i)
        if (channels[i].type == type && channels[i].key == key) return i;
    return -1;
}

// The first channel whose type is `free_type`, or -1.
template <typename Channel, int N>
int channel_first_free(const Channel (&channels)[N], uint32_t free_type) {
    for (int i = 0; i < N; ++i)
        if (channels[i].type == free_type) return i;
    return -1;
}

// Among the channels `may_change_hands(i)` allows, the one whose last frame (`last_time(i)`) is
// oldest at `now`; the first of equals. -1 when none may change hands.
template <int N, typename MayChange, typename LastTime>
int channel_oldest(uint32_t now, MayChange may_change_hands, LastTime last_time) {
    int chosen = -1;
    uint32_t oldest = 0;
    for (int i = 0; i < N; ++i) {
        if (!may_change_hands(i)) continue;
        const uint32_t age = stamp_age(now, last_time(i));
        if (chosen < 0 || age > oldest) {
            oldest = age;
            chosen = i;
        }
    }
    return chosen;
}
