// Audio time stamps of one RTMP destination: counted 48 kHz frames of 1024 samples from a base,
// set again from the frames' hand-over times when the count falls more than kRtmpAudioMaxLagMs
// behind them (sound lost on its way) or runs more than kRtmpAudioMaxLeadMs ahead.
#pragma once

#include <cstdint>

constexpr int32_t kRtmpAudioMaxLagMs = 100;
constexpr int32_t kRtmpAudioMaxLeadMs = 1000;

struct RtmpAudioClock {
    uint32_t count = 0;
    uint32_t base = 0;
    uint32_t last = 0;
};

// Time stamp for the next frame at wall-clock `now` of a destination that started at `start`.
uint32_t rtmp_audio_clock_step(RtmpAudioClock& clock, uint32_t now, uint32_t start);
