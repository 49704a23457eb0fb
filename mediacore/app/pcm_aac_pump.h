// An audio pump from the ALSA capture to the audio-file player's second PCM queue, which plays
// into the logic's playback FIFO 1. Nothing in the engine starts it; it is kept for trying a USB
// microphone on the playback path. It runs on the thread that calls it, for ever
// (task_run_pcm_aac) or while `running` holds (pcm_aac_pump_run).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr size_t kPcmAacBlock = 4096;
constexpr uint32_t kPcmAacStartDelayMs = 2000;
constexpr int kPcmAacCaptureMode = 3;

// The audio modules the pump drives; the defaults are the engine's own.
struct PcmAacPumpOps {
    void (*player_start)();  // starts the player's PCM queues
    void (*capture_init)();  // the capture and playback controller
    void (*mode_set)(int mode);
    int (*mode_get)();
    bool (*channel_has_state)(int channel);  // channel 1-4: its device reports a state
    void (*capture_clear)();
    size_t (*capture_size)();
    size_t (*capture_pop)(uint8_t* data, size_t length);
    bool (*player_queue2_push)(const uint8_t* data, size_t length);
};
PcmAacPumpOps pcm_aac_pump_default_ops();

// Starts the player's queues, waits 2 s, sets up the controller with mode 3, then polls every
// millisecond: while the mode names a channel 1-4 whose device reports a state, the first poll
// clears the capture buffer and each later poll with more than 4095 bytes waiting moves 4096 bytes
// to the player's second queue; while the mode names no channel it says so once ("NO NO........").
void pcm_aac_pump_run(const PcmAacPumpOps& ops, const std::atomic<bool>& running);
// pcm_aac_pump_run with the engine's modules, for ever.
void task_run_pcm_aac();
