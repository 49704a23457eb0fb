/*
 * Converts PCM in blocks of 1024 source frames through one libswresample context per handle. Init
 * sets up the context and allocates a source and a destination buffer; each conversion fills the
 * source buffer, padding with silence, runs the context and copies the result out; Uninit frees it
 * all. The context carries samples over from one block to the next, so a handle belongs to one
 * stream, its blocks must come in order, and calls on it must not overlap.
 */
#include "mediacore/audio/audio_resample.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/time_util.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {
constexpr int kBlockFrames = 1024;

// The low 32 bits of an address, as the console lines show them.
unsigned low_bits(const void* p) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

// The source's second plane; none for interleaved samples, which have one plane only.
uint8_t* second_plane(const AudioResampleHandle* h) {
    const bool planar = av_sample_fmt_is_planar(h->src_format) && h->src_channels > 1;
    return planar ? h->src_data[1] : nullptr;
}

// Bytes of one full block over all channels: 1024 frames of 16-bit stereo are 1024 * 2 * 2 = 4096.
int block_bytes(const AudioResampleHandle* h) {
    return kBlockFrames * h->src_channels * av_get_bytes_per_sample(h->src_format);
}

int init_common(AudioResampleHandle** out, uint8_t src_channels, int src_rate,
                AVSampleFormat src_fmt, uint8_t dst_channels, int dst_rate, AVSampleFormat dst_fmt,
                int src_code, int dst_code) {
    if (!out) return 0;
    *out = nullptr;
    printf("src channels %d\r\n", src_channels);
    printf("src format %d\r\n", src_code);
    printf("src sample %d\r\n", src_rate);
    printf("dst channels %d\r\n", dst_channels);
    printf("dst format %d\r\n", dst_code);
    printf("dst sample %d\r\n", dst_rate);
    // The rates later serve as multiplier and divisor of frame counts, so zero or negative ones
    // are refused before anything is allocated.
    if (src_rate <= 0 || dst_rate <= 0) return 0;
    auto* h = new (std::nothrow) AudioResampleHandle;
    if (!h) return 0;
    *out = h;
    h->src_rate = src_rate;
    h->dst_rate = dst_rate;
    h->src_channel_count = src_channels;
    h->dst_channel_count = dst_channels;
    printf("src: %d, %d, %d\n", src_channels, src_code, src_rate);
    printf("dst: %d, %d, %d\n", dst_channels, dst_code, dst_rate);
    AVChannelLayout in_layout, out_layout;
    // Any channel count but 1 is treated as stereo. src_channel_count keeps the caller's number,
    // while src_channels takes the layout's and is the one used for buffer sizes.
    if (src_channels == 1)
        in_layout = AV_CHANNEL_LAYOUT_MONO;
    else
        in_layout = AV_CHANNEL_LAYOUT_STEREO;
    if (dst_channels == 1)
        out_layout = AV_CHANNEL_LAYOUT_MONO;
    else
        out_layout = AV_CHANNEL_LAYOUT_STEREO;
    h->in_layout = in_layout.u.mask;
    h->out_layout = out_layout.u.mask;
    h->src_samples = kBlockFrames;
    h->src_format = src_fmt;
    h->dst_format = dst_fmt;

    h->swr = swr_alloc();
    if (!h->swr) {
        // The handle is already in *out, so Uninit can free whatever the earlier steps allocated
        // and clear the caller's pointer.
        AudioResample_Uninit(out);
        return 0;
    }
    // swr_init reads these options, so all six have to be set before it.
    av_opt_set_chlayout(h->swr, "in_chlayout", &in_layout, 0);
    av_opt_set_int(h->swr, "in_sample_rate", src_rate, 0);
    av_opt_set_sample_fmt(h->swr, "in_sample_fmt", src_fmt, 0);
    av_opt_set_chlayout(h->swr, "out_chlayout", &out_layout, 0);
    av_opt_set_int(h->swr, "out_sample_rate", dst_rate, 0);
    av_opt_set_sample_fmt(h->swr, "out_sample_fmt", dst_fmt, 0);
    if (swr_init(h->swr) < 0) {
        printf("Could not initialise the resampler\n");
        AudioResample_Uninit(out);
        return 0;
    }
    h->src_channels = in_layout.nb_channels;
    int ret = av_samples_alloc_array_and_samples(&h->src_data, &h->src_linesize, h->src_channels,
                                                 kBlockFrames, src_fmt, 0);
    if (ret < 0) {
        printf("Could not allocate source samples\n");
        AudioResample_Uninit(out);
        return 0;
    }
    printf("src_linesize:%d, src_nb_channels:%d, src_nb_samples:%d, src_sample_fmt:%d\r\n",
           h->src_linesize, h->src_channels, kBlockFrames, src_fmt);
    printf(" --------- src_data: %x, %x --------\r\n", low_bits(h->src_data[0]),
           low_bits(second_plane(h)));
    // Rounded up so that the last partial frame has room: 44100 to 48000 gives 1024 * 48000 /
    // 44100 = 1114.56, so 1115 frames. This is only the starting size; convert_block enlarges the
    // buffer when held-back samples need more.
    h->dst_samples = h->dst_samples_max =
        static_cast<int32_t>(av_rescale_rnd(kBlockFrames, dst_rate, src_rate, AV_ROUND_UP));
    h->dst_channels = out_layout.nb_channels;
    ret = av_samples_alloc_array_and_samples(&h->dst_data, &h->dst_linesize, h->dst_channels,
                                             h->dst_samples, dst_fmt, 0);
    if (ret < 0) {
        printf("Could not allocate destination samples\n");
        AudioResample_Uninit(out);
        return 0;
    }
    printf("dst_linesize:%d, dst_nb_channels:%d, dst_nb_samples:%d, dst_sample_fmt:%d\r\n",
           h->dst_linesize, h->dst_channels, h->dst_samples, dst_fmt);
    printf("audio resample init succeed,hd:0x%x--0x%x----\n", low_bits(h), low_bits(h->swr));
    return 1;
}

// What one conversion gave: frames asked for and converted, and the bytes of the converted ones
// (negative when the library could not size them).
struct BlockResult {
    int wanted = 0;
    int converted = 0;
    int bytes = 0;
};

// Runs the block waiting in src_data through the context and copies the converted bytes to dst. On
// failure it returns 0 and leaves *out_len as it was. A return of 1 can come with 0 bytes while
// the resampler is still holding samples back.
int convert_block(AudioResampleHandle* h, uint8_t* dst, int* out_len, int dst_capacity,
                  BlockResult* result = nullptr) {
    // The delay is counted in source frames, so it can be added to the block before scaling. With
    // 16 frames held back, 44100 to 48000 needs 1040 * 48000 / 44100, rounded up to 1132 frames,
    // which is more than the 1115 allocated at init.
    const int64_t delay = swr_get_delay(h->swr, h->src_rate);
    const int wanted = static_cast<int>(
        av_rescale_rnd(delay + kBlockFrames, h->dst_rate, h->src_rate, AV_ROUND_UP));
    if (wanted > h->dst_samples_max) {
        // Only the sample buffer is replaced; the array of plane pointers stays. av_freep also
        // nulls the pointer, so a failed allocation leaves nothing to free twice.
        av_freep(&h->dst_data[0]);
        printf("redefine malloc resample\n");
        if (av_samples_alloc(h->dst_data, &h->dst_linesize, h->dst_channels, wanted, h->dst_format,
                             1) < 0) {
            // A maximum of 0 makes the next block try the allocation again instead of writing to
            // the missing buffer.
            h->dst_samples_max = 0;
            return 0;
        }
        h->dst_samples_max = wanted;
    }
    h->dst_samples = wanted;
    const int converted = swr_convert(h->swr, h->dst_data, wanted,
                                      const_cast<const uint8_t**>(h->src_data), kBlockFrames);
    if (converted < 0) {
        printf("Error while converting\n");
        return 0;
    }
    // Sized from the frames really produced, which may be fewer than wanted, and with alignment 1,
    // so no padding is counted: 1115 frames of 16-bit stereo are 4460 bytes.
    const int bytes =
        av_samples_get_buffer_size(nullptr, h->dst_channels, converted, h->dst_format, 1);
    // Filled in before the checks below, so the planar caller can tell a size error from a result
    // that is too large for dst.
    if (result) *result = BlockResult{wanted, converted, bytes};
    // By now the context has consumed the block, so repeating the call after a refusal would feed
    // the same audio twice.
    if (bytes < 0 || bytes > dst_capacity) return 0;
    // The formats audio_resample_format gives are interleaved, so the whole result lies in plane
    // 0.
    if (dst && bytes > 0) std::memcpy(dst, h->dst_data[0], static_cast<size_t>(bytes));
    if (out_len) *out_len = bytes;
    return 1;
}
}  // namespace

AVSampleFormat audio_resample_format(int code) {
    switch (code) {
        case 0:
            return AV_SAMPLE_FMT_U8;
        case 1:
        case 2:
            return AV_SAMPLE_FMT_S16;
        case 3:
        case 4:
        case 5:
        case 6:
            return AV_SAMPLE_FMT_S32;
        case 7:
        case 8:
            return AV_SAMPLE_FMT_FLT;
        default:
            return AV_SAMPLE_FMT_S16;
    }
}

int AudioResample_Init(AudioResampleHandle** handle, uint8_t src_channels, int src_rate,
                       int src_format, uint8_t dst_channels, int dst_rate, int dst_format) {
    return init_common(handle, src_channels, src_rate, audio_resample_format(src_format),
                       dst_channels, dst_rate, audio_resample_format(dst_format), src_format,
                       dst_format);
}

int AudioResample_InitBuffered(AudioResampleHandle** handle, uint8_t src_channels, int src_rate,
                               int src_format, uint8_t dst_channels, int dst_rate, int dst_format) {
    // The two format codes reach only the console lines; the conversion ignores them.
    return init_common(handle, src_channels, src_rate, AV_SAMPLE_FMT_S16, dst_channels, dst_rate,
                       AV_SAMPLE_FMT_S16, src_format, dst_format);
}

int AudioResample_Convert(AudioResampleHandle* h, const uint8_t* src, int len, uint8_t* dst,
                          int* out_len, int dst_capacity) {
    if (!h || !h->swr || !h->src_data) return 0;
    // A block longer than the source plane would overrun it: refuse it.
    const int block = block_bytes(h);
    if (len < 0 || len > block || (len > 0 && !src)) return 0;
    // Without this the end of a short block would replay samples of the block before: with 1000 of
    // 4096 bytes given, 3096 become silence. Silence depends on the format, as unsigned 8-bit
    // samples rest at 0x80 and not at 0.
    if (len < block)
        av_samples_set_silence(h->src_data, 0, kBlockFrames, h->src_channels, h->src_format);
    if (len > 0) std::memcpy(h->src_data[0], src, static_cast<size_t>(len));
    return convert_block(h, dst, out_len, dst_capacity);
}

int AudioResample_ConvertPlanar(AudioResampleHandle* h, const uint8_t* plane0,
                                const uint8_t* plane1, int len, uint8_t* dst, int* out_len,
                                int dst_capacity) {
    if (!h || !h->swr || !h->src_data) return 0;
    // Called per block: its lines come for the first block, then at most once per period.
    uint64_t count = 0;
    const bool report = h->planar_lines.note(now_ms(), &count);
    if (report)
        printf(" ---------audioResampleHandle:%p, src_data: %p, %p --------\r\n",
               static_cast<void*>(h), static_cast<void*>(h->src_data[0]),
               static_cast<void*>(second_plane(h)));
    const bool planar = av_sample_fmt_is_planar(h->src_format);
    // For a planar format len counts the bytes of one plane, otherwise those of the whole
    // interleaved block: 2048 against 4096 for 16-bit stereo.
    const int plane_bytes =
        planar ? kBlockFrames * av_get_bytes_per_sample(h->src_format) : block_bytes(h);
    if (len < 0 || len > plane_bytes) return 0;
    // Silencing first means that a null plane, or the rest of a short one, plays as silence.
    av_samples_set_silence(h->src_data, 0, kBlockFrames, h->src_channels, h->src_format);
    if (plane0) std::memcpy(h->src_data[0], plane0, static_cast<size_t>(len));
    if (plane1 && planar && h->src_channels > 1)
        std::memcpy(h->src_data[1], plane1, static_cast<size_t>(len));
    // Starts at zero, so a conversion that fails before its size is known is not reported as a
    // size error below.
    BlockResult result;
    const int ok = convert_block(h, dst, out_len, dst_capacity, &result);
    if (report) printf("src_nb_samples:%d, dst_nb_samples:%d\n", kBlockFrames, result.wanted);
    if (result.bytes < 0) {
        printf("Could not get sample buffer size\n");
        return 0;
    }
    if (report)
        printf("in:%d out:%d ,dst_bufsize:%d%s\n", kBlockFrames, result.converted, result.bytes,
               repeat_suffix(count, "blocks").c_str());
    return ok;
}

void AudioResample_Uninit(AudioResampleHandle** handle) {
    if (!handle || !*handle) return;
    AudioResampleHandle* h = *handle;
    // The samples of all planes share one allocation that starts at plane 0. It has to go before
    // the pointer array, which holds its only address. The null tests let a handle from a
    // half-finished init pass through.
    if (h->src_data) av_freep(&h->src_data[0]);
    av_freep(&h->src_data);
    printf("=====dbg %s,%d -------\n", __func__, __LINE__);
    if (h->dst_data) av_freep(&h->dst_data[0]);
    av_freep(&h->dst_data);
    printf("=====dbg %s,%d -------\n", __func__, __LINE__);
    swr_free(&h->swr);
    printf("=====dbg %s,%d -------\n", __func__, __LINE__);
    delete h;
    *handle = nullptr;
    printf("Audio resample uninit done\n");
}
