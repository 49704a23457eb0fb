// Audio time stamps of one RTMP destination: counted 48 kHz frames of 1024 samples from a base,
// set again from the wall clock when they drift more than a second from it either way.
#pragma once

#include <cstdint>

struct RtmpAudioClock {
    uint32_t count = 0;
    uint32_t base = 0;
    uint32_t last = 0;
};

// Time stamp for the next frame at wall-clock `now` of a destination that started at `start`.
uint32_t rtmp_audio_clock_step(RtmpAudioClock& clock, uint32_t now, uint32_t start);
