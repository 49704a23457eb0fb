// A clock for tests and tools: while a VirtualClock lives, now_ms reads it and delay_ms advances it
// instead of sleeping, so code that waits thousands of milliseconds runs at once and its time-outs
// can be measured exactly.
#pragma once

#include <cstdint>

class VirtualClock {
  public:
    explicit VirtualClock(uint64_t start_ms = 1000000);
    ~VirtualClock();
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    static uint64_t now();
    static void set(uint64_t ms);
    static void advance(uint32_t ms);
};
