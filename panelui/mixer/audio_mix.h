// The programme audio mix: volume and mute of 13 mixer channels, audio-follow-video, input type
// and per-type gains of 7 audio inputs, and the mix mask; each change is sent as cmd 129. The
// gains of the microphone inputs go to the audio-effect board instead. Main thread only.
#pragma once

#include <cstdint>

constexpr int kAudioUiPositions = 13;
constexpr int kAudioMixInputs = 7;
constexpr int kAudioMicFirst = 4;
constexpr int kAudioBoardGainMax = 31;

// UI position 0-12 to mixer channel.
int audio_channel_of_position(int p);
// Bit of an audio input in the mix mask.
int audio_mix_bit_of_input(int input);

void audio_volume_set(int p, int v);
int audio_volume_get(int p);
void audio_mute_set(int p, int m);
int audio_mute_get(int p);
void audio_afv_set(int i, int f);
int audio_afv_get(int i);
void audio_mix_mask_set(int sel, uint16_t mask);
uint16_t audio_mix_mask_get();
void audio_input_type_set(int i, int t);
int audio_input_type_get(int i);
void audio_mic_gain_set(int i, int g);
int audio_mic_gain_get(int i);
