// The NDI device's record and the pieces its operations, send threads and receive threads share.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "mediacore/outputs/ndi/ndi_dev.h"
#include "platform/ndi/ndi_lib.h"

constexpr int kNdiDevVideoData = 10485760;
constexpr int kNdiDevVideoExtra = 10240;
constexpr int kNdiDevAudioData = 51200;
constexpr int kNdiDevAudioExtra = 36;

struct NDI_Dev {
    // state
    int mode = kNdiDevModeNone;
    uint8_t ready = 0;
    std::atomic<uint8_t> running{0};
    // profile
    char profile_path[128] = {};
    char* profile_text = nullptr;
    // source
    char source_name[128] = {};
    char connected_name[128] = {};
    // video (encode)
    int format = 0;
    uint8_t high_bandwidth = 0;
    uint8_t compressed_video = 0;
    int width = 0, height = 0;
    int rate_n = 0, rate_d = 1;
    int aspect_n = 0, aspect_d = 1;
    NdiDevFrameCallback video_callback = nullptr;
    // audio (encode)
    uint8_t compressed_audio = 0;
    int sample_rate = 0, channels = 0, samples = 0;
    NdiDevFrameCallback audio_callback = nullptr;
    // send options
    uint8_t flags = 0;  // bit 0 video, bit 1 audio
    uint8_t send_metadata = 0;
    uint8_t clock_video = 0, clock_audio = 0;
    int frame_limit = 0;
    // handles
    NDIlib_send_instance_t sender = nullptr;
    NDIlib_recv_instance_t receiver = nullptr;
    NDIlib_framesync_instance_t framesync = nullptr;
    NDIlib_find_instance_t finder = nullptr;
    uint32_t source_count = 0;
    const NDIlib_source_t* sources = nullptr;
    // decode rings
    int color_index = 0;
    uint8_t bandwidth = 0;
    NDIlib_video_frame_v2_t* video_frames = nullptr;
    NdiDevVideoSlot* video_slots = nullptr;
    NDIlib_audio_frame_v2_t* audio_frames = nullptr;
    NdiDevAudioSlot* audio_slots = nullptr;
    int video_write = 0, video_read = 0, audio_write = 0, audio_read = 0;
    std::mutex video_lock, audio_lock;
    // threads
    pthread_t video_thread{}, audio_thread{};
    bool video_started = false, audio_started = false;
};

// A console line of the harness (standard output, flushed).
void ndi_dev_say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ndi_dev_sleep_us(long us);
int64_t ndi_dev_monotonic_ms();
// Starts the two send threads of an encode device; 1, or 0 when the sender cannot be created.
int ndi_dev_start_encode(NDI_Dev* dev);
// Connects a decode device to the source named (exactly, else by a part) and starts the two
// receive threads; 1 or -1.
int ndi_dev_start_decode(NDI_Dev* dev, const char* source_name);
