// Sample-rate and channel conversion of interleaved signed 16-bit PCM over libswresample.
//
// One owner thread per resampler. A block of up to kAlsaResampleInFrames frames goes in per call;
// the output grows when the converter's delay needs more room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SwrContext;

constexpr int kAlsaResampleInFrames = 1024;

struct AlsaResampler {
    SwrContext* swr = nullptr;
    int in_channels = 0;
    int out_channels = 0;
    int in_rate = 0;
    int out_rate = 0;
    std::vector<uint8_t> out;  // the current output capacity
};

// Formats are sample format codes; only 16-bit signed is used (any code means S16). None on a
// failure ("Could not allocate ...").
AlsaResampler* audioresample_init(int in_channels, int in_rate, int in_format, int out_channels,
                                  int out_rate, int out_format);
// Converts `length` bytes (whole frames, at most kAlsaResampleInFrames); the converted bytes are
// copied to `out` (at most `out_capacity`) and their count stored. False on a failure.
bool audioresample_convert(AlsaResampler* r, const uint8_t* in, size_t length, uint8_t* out,
                           size_t out_capacity, size_t* out_length);
void audioresample_uninit(AlsaResampler** r);
