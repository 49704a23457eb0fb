#include "mediacore/app/pcm_aac_pump.h"

#include <cstdio>

#include "common/time_util.h"
#include "mediacore/audio/alsa/controller/audio_ctrl_all.h"
#include "mediacore/audio/player/mp3_player.h"

namespace {

// Of the controller's channels only channel 3 (the USB audio device) has a device state.
bool alsa_channel_has_state(int channel) {
    return channel == 3 && audio_channel3_state() >= 0;
}

}  // namespace

PcmAacPumpOps pcm_aac_pump_default_ops() {
    PcmAacPumpOps ops;
    ops.player_start = mp3_pcm_play_start;
    ops.capture_init = zel1pemo_audio_ctrl_all_cap_and_play_init;
    ops.mode_set = audio_ctrl_set_mode;
    ops.mode_get = audio_ctrl_get_mode;
    ops.channel_has_state = alsa_channel_has_state;
    ops.capture_clear = audio_capture_pcm_destroy;
    ops.capture_size = audio_capture_pcm_size;
    ops.capture_pop = audio_capture_pcm_pop;
    ops.player_queue2_push = pcm_play_queue2_push;
    return ops;
}

void pcm_aac_pump_run(const PcmAacPumpOps& ops, const std::atomic<bool>& running) {
    ops.player_start();
    delay_ms(kPcmAacStartDelayMs);
    ops.capture_init();
    ops.mode_set(kPcmAacCaptureMode);
    bool capturing = false;  // the capture buffer was cleared for the current channel
    bool said_none = false;
    static uint8_t block[kPcmAacBlock];  // one pump per process
    while (running.load(std::memory_order_acquire)) {
        const int channel = ops.mode_get();
        if (channel >= 1 && channel <= 4) {
            said_none = false;
            if (!ops.channel_has_state(channel)) {
                capturing = false;
            } else if (!capturing) {
                // What piled up before the pump looked is stale.
                ops.capture_clear();
                capturing = true;
            } else {
                const size_t waiting = ops.capture_size();
                if (waiting > kPcmAacBlock - 1) {
                    std::printf(
                        "task_run_pcm_aac channel=%d zel1pemo_audio_get_pcm_data_length = %d\n",
                        channel, static_cast<int>(waiting));
                    if (ops.capture_pop(block, kPcmAacBlock) == kPcmAacBlock)
                        ops.player_queue2_push(block, kPcmAacBlock);
                }
            }
        } else {
            capturing = false;
            // Said once rather than every millisecond: the line would flood the console.
            if (!said_none) std::printf("NO NO........\n");
            said_none = true;
        }
        delay_ms(1);
    }
}

void task_run_pcm_aac() {
    static const std::atomic<bool> forever{true};
    pcm_aac_pump_run(pcm_aac_pump_default_ops(), forever);
}
