// The NDI|HX sender's module state, shared by its control functions and its two send threads.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>

#include "common/safe_list.h"

constexpr int kNdiHxListDepth = 10;
constexpr uint32_t kNdiHxVideoBuffer = 10485760;
constexpr uint32_t kNdiHxVideoExtra = 10240;
constexpr uint32_t kNdiHxAudioBuffer = 51200;
constexpr uint32_t kNdiHxAudioExtra = 36;

struct NdiHxTxState {
    char source_name[126] = {};
    uint16_t width = 0;
    uint16_t height = 0;
    float fps = 0;
    int32_t spare = 0;
    int32_t sample_rate = 0;
    int32_t channels = 0;
    int32_t samples = 0;
    pthread_t send_thread{};
    bool send_thread_started = false;  // joined by the next uninit, whatever the status
    std::atomic<uint8_t> status{0};
    // True from init to uninit: the send threads run while it holds.
    std::atomic<bool> run{false};
    SafeList video_list;
    SafeList audio_list;
    std::string name_text;
    std::atomic<uint8_t> thread_up{0};
    // Hand-overs hold it shared while they test the status and queue; status changes and list
    // resets hold it exclusively, so no hand-over reaches a list being reset.
    std::shared_mutex handover;
};

NdiHxTxState& ndi_hx_state();

// Milliseconds of the monotonic clock.
int64_t ndi_hx_monotonic_ms();

void* NDI_HX_thread(void* arg);
void* NDI_HX_audio_thread(void* arg);
