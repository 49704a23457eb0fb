// The description of one sound-card device, filled by the device discovery and read by the
// monitors. Written by the discovery thread, read by monitor threads: the present flag is atomic,
// the other fields change only while it is clear.
#pragma once

#include <atomic>
#include <cstdint>

struct AudioDeviceRecord {
    char name[128] = {};  // "hw:<card>,<device>"
    int32_t channels = 2;
    int32_t format = 0;  // 0 S16_LE, -1 any other
    int32_t rate = 48000;
    int32_t bits = 16;
    std::atomic<uint8_t> present{0};
};
