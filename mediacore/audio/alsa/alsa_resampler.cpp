/*
 * Wraps one libswresample context that converts interleaved 16-bit PCM between rates and between
 * mono and stereo. Init builds the context and an output buffer sized for a full input block. Each
 * convert call works out the room needed for held-back and new frames, converts into that buffer
 * and copies the result to the caller. The context keeps samples between calls, so the blocks of
 * one stream must pass through the same resampler in order.
 */
#include "mediacore/audio/alsa/alsa_resampler.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

// Any count other than 1 is treated as stereo. channels_of must follow the same rule, because byte
// counts come from it while the converter goes by the layout.
AVChannelLayout layout_of(int channels) {
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    return channels == 1 ? mono : stereo;
}

int channels_of(int channels) {
    return channels == 1 ? 1 : 2;
}

// False for a size the sample helpers refused (negative) or memory that cannot be had.
bool resize_output(std::vector<uint8_t>& out, int bytes) {
    if (bytes < 0) return false;
    try {
        out.resize(size_t(bytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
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
    // The output side comes first in this call. swr_init runs only if the allocation succeeded,
    // and audioresample_uninit copes with a context that is still null.
    if (swr_alloc_set_opts2(&r->swr, &out_layout, AV_SAMPLE_FMT_S16, out_rate, &in_layout,
                            AV_SAMPLE_FMT_S16, in_rate, 0, nullptr) < 0 ||
        swr_init(r->swr) < 0) {
        printf("Could not allocate source samples\n");
        audioresample_uninit(&r);
        return nullptr;
    }
    // Rounded up so that a part of a frame still gets room: 1024 frames from 44100 to 48000 Hz
    // come to 1114.56, hence 1115 frames, or 4460 bytes in stereo.
    const int64_t first = av_rescale_rnd(kAlsaResampleInFrames, out_rate, in_rate, AV_ROUND_UP);
    const int bytes = first > INT_MAX
                          ? -1
                          : av_samples_get_buffer_size(nullptr, r->out_channels, int(first),
                                                       AV_SAMPLE_FMT_S16, 1);
    if (!resize_output(r->out, bytes)) {
        printf("Could not allocate destination samples\n");
        audioresample_uninit(&r);
        return nullptr;
    }
    printf("audioresample_init: %d ch %d Hz -> %d ch %d Hz, s16\n", r->in_channels, in_rate,
           r->out_channels, out_rate);
    return r;
}

bool audioresample_convert(AlsaResampler* r, const uint8_t* in, size_t length, uint8_t* out,
                           size_t out_capacity, size_t* out_length) {
    // Zeroed first, so each failure return leaves a count of 0.
    if (out_length) *out_length = 0;
    if (!r || !r->swr || !in || !out) return false;
    const size_t frame = size_t(r->in_channels) * 2;
    // The division drops a trailing partial frame: 4099 stereo bytes count as 1024 frames.
    const int frames = int(length / frame);
    if (frames > kAlsaResampleInFrames) return false;
    // Given the input rate, swr_get_delay answers in input frames, so the delay can be added to
    // the new frames before both are scaled to the output rate.
    const int64_t room64 = av_rescale_rnd(swr_get_delay(r->swr, r->in_rate) + frames, r->out_rate,
                                          r->in_rate, AV_ROUND_UP);
    const int room = room64 > INT_MAX ? -1 : int(room64);
    // The size helper treats zero samples as an error, so a call that yields nothing still asks
    // for one frame.
    const int needed = room < 0
                           ? -1
                           : av_samples_get_buffer_size(nullptr, r->out_channels, std::max(room, 1),
                                                        AV_SAMPLE_FMT_S16, 1);
    if (needed < 0) {
        printf("Could not get sample buffer size \n");
        return false;
    }
    // The buffer grows when needed and keeps its size for smaller blocks.
    if (size_t(needed) > r->out.size()) {
        printf("redefine malloc resample\n");
        if (!resize_output(r->out, needed)) {
            printf("Could not allocate destination samples\n");
            return false;
        }
    }
    uint8_t* dst = r->out.data();
    const int made = swr_convert(r->swr, &dst, room, &in, frames);
    if (made < 0) {
        printf("Error while converting \n");
        return false;
    }
    size_t bytes = size_t(made) * r->out_channels * 2;
    // Bytes past out_capacity are not carried over to the next call, so the caller should offer
    // room for the whole converted block.
    if (bytes > out_capacity) bytes = out_capacity;
    memcpy(out, r->out.data(), bytes);
    if (out_length) *out_length = bytes;
    return true;
}

// Takes the caller's pointer by address and nulls it, so a second call does nothing.
void audioresample_uninit(AlsaResampler** r) {
    if (!r || !*r) return;
    swr_free(&(*r)->swr);
    delete *r;
    *r = nullptr;
}
