// Mixing 16-bit PCM inputs with weights, and the volume table.
//
// Plain functions on caller buffers; any thread. Sums are clipped to the 16-bit range.
#pragma once

#include <cstddef>
#include <cstdint>

// The sample format code the volume applies to (signed 16-bit).
constexpr int kVolumeFormatS16 = 0x3001;
constexpr int kVolumeIndexMax = 37;
constexpr int kVolumeIndexUnity = 24;

// 10^((2 * index - 48) / 20): -48 dB at 0 to +26 dB at 37 in 2 dB steps; 1.0 at 24. Indices out
// of 0-37 are clamped.
double audio_volume_gain(int index);
// Scales `count` samples in place; -1 (untouched) for another format than kVolumeFormatS16.
int audio_volume_apply(int16_t* samples, size_t count, int format, int index);

// Mixes two inputs of `frames_a` and `frames_b` frames of `channels` samples each, sample by
// sample, as a * weight_a + b * weight_b, over the longer input (the shorter one counts as silence
// past its end), stopping at `out_samples`. Answers the bytes written. `flag` is kept for the
// callers and not used. Weights summing above 1.0 are mixed as given, with a warning.
int audio_mixer_2_dev_pcm(int channels, int flag, const int16_t* a, size_t frames_a,
                          const int16_t* b, size_t frames_b, int16_t* out, size_t out_samples,
                          float weight_a, float weight_b);
// The same for `count` inputs with one weight each.
int audio_mixer_n_dev_pcm(int channels, const int16_t* const* inputs, const size_t* frames,
                          const float* weights, int count, int16_t* out, size_t out_samples);
