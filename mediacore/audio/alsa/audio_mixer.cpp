/*
 * Turns volume indices into gains and mixes 16-bit PCM buffers. Both paths compute in double and
 * end in the same clipping step, so a value past the 16-bit range is held at the limit instead of
 * wrapping to the opposite sign. The two-input mixer just packs its arguments into arrays for the
 * general one.
 */
#include "mediacore/audio/alsa/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

int16_t clip(double value) {
    return int16_t(std::lround(std::max(-32768.0, std::min(32767.0, value))));
}

}  // namespace

double audio_volume_gain(int index) {
    index = std::max(0, std::min(kVolumeIndexMax, index));
    // Index 30 gives (60 - 48) / 20 = 0.6 and a gain of about 3.98; index 18 gives -0.6 and about
    // 0.25.
    return std::pow(10.0, (2.0 * index - 48.0) / 20.0);
}

int audio_volume_apply(int16_t* samples, size_t count, int format, int index) {
    if (format != kVolumeFormatS16) return -1;
    if (!samples || index == kVolumeIndexUnity) return 0;
    const double gain = audio_volume_gain(index);
    for (size_t i = 0; i < count; ++i)
        samples[i] = clip(samples[i] * gain);
    return 0;
}

int audio_mixer_n_dev_pcm(int channels, const int16_t* const* inputs, const size_t* frames,
                          const float* weights, int count, int16_t* out, size_t out_samples) {
    if (channels <= 0 || !out || count <= 0) return 0;
    float total = 0;
    size_t longest = 0;
    for (int i = 0; i < count; ++i) {
        total += weights[i];
        // A null input adds its weight to the total but neither lengthens the output nor adds
        // sound.
        if (inputs[i]) longest = std::max(longest, frames[i]);
    }
    if (total > 1.0f) printf("==dbg %s err: total weight too larger, need <=1.0\n", __func__);
    // Lengths are in frames but the output room is in samples: 1024 stereo frames are 2048
    // samples, answered below as 4096 bytes.
    const size_t samples = std::min(longest * size_t(channels), out_samples);
    for (size_t s = 0; s < samples; ++s) {
        double sum = 0;
        for (int i = 0; i < count; ++i)
            if (inputs[i] && s < frames[i] * size_t(channels)) sum += inputs[i][s] * weights[i];
        out[s] = clip(sum);
    }
    return int(samples * sizeof(int16_t));
}

int audio_mixer_2_dev_pcm(int channels, int /*flag*/, const int16_t* a, size_t frames_a,
                          const int16_t* b, size_t frames_b, int16_t* out, size_t out_samples,
                          float weight_a, float weight_b) {
    const int16_t* inputs[] = {a, b};
    const size_t frames[] = {frames_a, frames_b};
    const float weights[] = {weight_a, weight_b};
    return audio_mixer_n_dev_pcm(channels, inputs, frames, weights, 2, out, out_samples);
}
