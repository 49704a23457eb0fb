// Sample-rate, channel and sample-format conversion of 1024-frame blocks over libswresample.
#pragma once

#include <cstdint>

#include "platform/repeat_limit.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

struct SwrContext;

struct AudioResampleHandle {
    SwrContext* swr = nullptr;
    uint8_t** src_data = nullptr;
    uint8_t** dst_data = nullptr;
    uint64_t in_layout = 0;
    uint64_t out_layout = 0;
    int32_t src_linesize = 0;
    int32_t dst_linesize = 0;
    int32_t src_channels = 0;
    int32_t dst_channels = 0;
    int32_t src_samples = 0;  // every conversion takes one block of this many frames
    int32_t dst_samples = 0;
    int32_t dst_samples_max = 0;
    AVSampleFormat src_format = AV_SAMPLE_FMT_S16;
    AVSampleFormat dst_format = AV_SAMPLE_FMT_S16;
    // Full rates: 88200 and 96000 do not fit 16 bits.
    int32_t src_rate = 0;
    int32_t dst_rate = 0;
    uint16_t src_channel_count = 0;
    uint16_t dst_channel_count = 0;
    RepeatLimit planar_lines{10000};  // the planar conversion's per-block lines
};

// Sample format of a format code (0 u8, 1-2 s16, 3-6 s32, 7-8 float, others s16).
AVSampleFormat audio_resample_format(int code);

// Returns 1 and stores the handle, or 0 with *handle cleared.
int AudioResample_Init(AudioResampleHandle** handle, uint8_t src_channels, int src_rate,
                       int src_format, uint8_t dst_channels, int dst_rate, int dst_format);
// As Init, with both sample formats signed 16-bit whatever codes are given.
int AudioResample_InitBuffered(AudioResampleHandle** handle, uint8_t src_channels, int src_rate,
                               int src_format, uint8_t dst_channels, int dst_rate, int dst_format);
// Converts one block of interleaved source bytes (at most one block; a shorter block is padded
// with silence). Returns 1 with the bytes written to dst and their count in *out_len, else 0.
// dst must hold the converted block; dst_capacity bounds the copy.
int AudioResample_Convert(AudioResampleHandle* handle, const uint8_t* src, int len, uint8_t* dst,
                          int* out_len, int dst_capacity = 1 << 20);
int AudioResample_ConvertPlanar(AudioResampleHandle* handle, const uint8_t* plane0,
                                const uint8_t* plane1, int len, uint8_t* dst, int* out_len,
                                int dst_capacity = 1 << 20);
// Frees everything and clears *handle; nothing happens for a cleared pointer.
void AudioResample_Uninit(AudioResampleHandle** handle);
