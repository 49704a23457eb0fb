// The controller of the sound-card layer: one capture monitor on the discovered USB audio device
// (the controller's channel 3), resampled to 48 kHz stereo, mixed with two silent inputs by three
// weights, scaled by the controller's volume and appended to the controller's PCM vector.
//
// Nothing in the engine starts it. Init and uninit from one thread; the accessors from any. Modes:
// 3 keeps the capture monitor enabled, 4 disables and empties it (and flushes the playback queue
// when set), any other disables it. The controller starts in mode 3, so the capture set up at init
// runs until a mode says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mediacore/audio/alsa/audio_device_record.h"

// Once: the controller's PCM vector, the device discovery and the capture monitor of channel 3; a
// second call does nothing.
void zel1pemo_audio_ctrl_all_cap_and_play_init();
bool zel1pemo_audio_ctrl_running();
void zel1pemo_audio_ctrl_uninit();

void audio_ctrl_set_mode(int mode);
int audio_ctrl_get_mode();
// Weights 0.0-1.0 each, else -1 and nothing changes.
int audio_ctrl_set_weights(float a, float b, float c);
void audio_ctrl_get_weights(float* a, float* b, float* c);
// Volume index 1-37, else -1.
int audio_ctrl_set_volume(int index);
int audio_ctrl_get_volume();
// The capture monitor's own volume index (0-37), else -1.
int audio_ctrl_set_capture_volume(int index);
int audio_ctrl_set_capture_enabled(bool enabled);

// The two playback monitors on their device records (nothing in the engine starts them); -1 when
// they run or the controller does not.
int audio_ctrl_players_start(AudioDeviceRecord* first, AudioDeviceRecord* second);
// Plays the capture out through both players (resampled to 48 kHz stereo) on a thread of its own;
// -1 without players or when it runs.
int audio_ctrl_capture_to_players_start();
// A player's volume index (0-37), else -1.
int audio_ctrl_set_player_volume(int player, int index);

// The controller's mixed output.
size_t audio_capture_pcm_pop(uint8_t* out, size_t length);
size_t audio_capture_pcm_size();
void audio_capture_pcm_destroy();
// 1 while channel 3's device is open, -1 while it has none.
int audio_channel3_state();
int zel1pemo_audio_capture_dev_get_channel();
int zel1pemo_audio_capture_dev_get_rate();
int zel1pemo_audio_capture_dev_get_bits();
