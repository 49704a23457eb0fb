#include "mediacore/audio/alsa/alsa_resampler.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

namespace {

AVChannelLayout layout_of(int channels) {
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    return channels == 1 ? mono : stereo;
}

int channels_of(int channels) {
    return channels == 1 ? 1 : 2;
}

}  // namespace

AlsaResampler* audioresample_init(int in_channels, int in_rate, int /*in_format*/, int out_channels,
                                  int out_rate, int /*out_format*/) {
    if (in_rate <= 0 || out_rate <= 0) return nullptr;
    AlsaResampler* r = new AlsaResampler();
    r->in_channels = channels_of(in_channels);
    r->out_channels = channels_of(out_channels);
    r->in_rate = in_rate;
    r->out_rate = out_rate;
    AVChannelLayout in_layout = layout_of(in_channels);
    AVChannelLayout out_layout = layout_of(out_channels);
    if (swr_alloc_set_opts2(&r->swr, &out_layout, AV_SAMPLE_FMT_S16, out_rate, &in_layout,
                            AV_SAMPLE_FMT_S16, in_rate, 0, nullptr) < 0 ||
        swr_init(r->swr) < 0) {
        printf("Could not allocate source samples\n");
        audioresample_uninit(&r);
        return nullptr;
    }
    const int first = int(av_rescale_rnd(kAlsaResampleInFrames, out_rate, in_rate, AV_ROUND_UP));
    r->out.resize(size_t(first) * r->out_channels * 2);
    printf("audioresample_init: %d ch %d Hz -> %d ch %d Hz, s16\n", r->in_channels, in_rate,
           r->out_channels, out_rate);
    return r;
}

bool audioresample_convert(AlsaResampler* r, const uint8_t* in, size_t length, uint8_t* out,
                           size_t out_capacity, size_t* out_length) {
    if (out_length) *out_length = 0;
    if (!r || !r->swr || !in || !out) return false;
    const size_t frame = size_t(r->in_channels) * 2;
    const int frames = int(length / frame);
    if (frames > kAlsaResampleInFrames) return false;
    const int room = int(av_rescale_rnd(swr_get_delay(r->swr, r->in_rate) + frames, r->out_rate,
                                        r->in_rate, AV_ROUND_UP));
    if (size_t(room) * r->out_channels * 2 > r->out.size()) {
        printf("redefine malloc resample\n");
        r->out.resize(size_t(room) * r->out_channels * 2);
    }
    uint8_t* dst = r->out.data();
    const int made = swr_convert(r->swr, &dst, room, &in, frames);
    if (made < 0) {
        printf("Error while converting \n");
        return false;
    }
    size_t bytes = size_t(made) * r->out_channels * 2;
    if (bytes > out_capacity) bytes = out_capacity;
    memcpy(out, r->out.data(), bytes);
    if (out_length) *out_length = bytes;
    return true;
}

void audioresample_uninit(AlsaResampler** r) {
    if (!r || !*r) return;
    swr_free(&(*r)->swr);
    delete *r;
    *r = nullptr;
}
