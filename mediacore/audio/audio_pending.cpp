// Stand-ins for audio capture and playback until they are in place: they map and start nothing
// and say so.
#include <atomic>

#include "mediacore/audio/alsa_audio_ctrl.h"
#include "mediacore/audio/audio_file_player.h"
#include "mediacore/audio/audio_play_ctrl.h"
#include "mediacore/audio/fpga_audio_ctrl.h"
#include "mediacore/audio/uac_audio_ctrl.h"
#include "mediacore/runtime/logger.h"

void fpga_regs_map() {
    LOG_I("fpga_regs_map: audio registers not yet available, nothing mapped");
}

fpga_audio_ctrl* fpga_audio_ctrl::instance() {
    static fpga_audio_ctrl* const object = new fpga_audio_ctrl();
    return object;
}

int fpga_audio_ctrl::start_program_channel() {
    LOG_I("fpga_audio_ctrl::start_program_channel: audio capture not yet available");
    return -1;
}

void fpga_audio_ctrl::start_input_channels() {
    LOG_I("fpga_audio_ctrl::start_input_channels: audio capture not yet available");
}

void fpga_audio_ctrl::stop_input_channels() {}

uac_audio_ctrl* uac_audio_ctrl::instance() {
    static uac_audio_ctrl* const object = new uac_audio_ctrl();
    return object;
}

int uac_audio_ctrl::start() {
    LOG_I("uac_audio_ctrl::start: USB audio not yet available, no thread started");
    return -1;
}

audio_play_ctrl* audio_play_ctrl::instance() {
    static audio_play_ctrl* const object = new audio_play_ctrl();
    return object;
}

int audio_play_ctrl::start() {
    LOG_I("audio_play_ctrl::start: audio playback not yet available, no thread started");
    return -1;
}

// The audio-file player and the ALSA controller are not built yet: the player keeps no block and
// the controller has no device (channel 3 reports no state, nothing is captured).
namespace {
std::atomic<int> g_alsa_mode{0};
}  // namespace

void mp3_pcm_play_start() {
    LOG_I("mp3_pcm_play_start: audio-file player not yet available");
}

bool pcm_play_queue_push(const uint8_t*, size_t) {
    return false;
}

bool pcm_play_queue2_push(const uint8_t*, size_t) {
    return false;
}

void zel1pemo_audio_ctrl_all_cap_and_play_init() {
    LOG_I("zel1pemo_audio_ctrl_all_cap_and_play_init: ALSA capture not yet available");
}

void audio_ctrl_set_mode(int mode) {
    g_alsa_mode = mode;
}

int audio_ctrl_get_mode() {
    return g_alsa_mode;
}

int audio_channel3_state() {
    return -1;
}

size_t audio_capture_pcm_size() {
    return 0;
}

size_t audio_capture_pcm_pop(uint8_t*, size_t) {
    return 0;
}

void audio_capture_pcm_destroy() {}
