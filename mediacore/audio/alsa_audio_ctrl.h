// The ALSA capture and playback controller: captures one sound-card device (its channel 3, the
// USB audio device) into a PCM buffer and plays it out. Not built yet: its stand-in
// (audio_pending.cpp) has no device, so no channel reports a state and nothing is captured.
#pragma once

#include <cstddef>
#include <cstdint>

// Once: the controller's PCM buffer, the device discovery and the capture monitor of channel 3.
void zel1pemo_audio_ctrl_all_cap_and_play_init();
// Mode 3 keeps the capture monitor enabled, 4 flushes the playback queue and stops capturing.
void audio_ctrl_set_mode(int mode);
int audio_ctrl_get_mode();
// The state of channel 3's device, -1 while it has none (no device).
int audio_channel3_state();
// The captured PCM: bytes held, take up to `length` bytes from the front, drop all.
size_t audio_capture_pcm_size();
size_t audio_capture_pcm_pop(uint8_t* data, size_t length);
void audio_capture_pcm_destroy();
