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

// Operations that nothing in the program calls yet (tools):
// mixer channel 0-12 (not a UI position): volume[channel] := the low byte of v, and 129/16 with
// the whole 16-bit volume in d2 (low) and d3 (high); other channels are ignored;
void audio_channel_volume_set16(int channel, int v);
// the stored gain of a microphone input (4-6) sent to the audio-effect board again, the audio
// inputs' record unchanged; other inputs are ignored;
void audio_mic_gain_send(int i);
// the two source selectors (UserSetting bytes 872 and 873, values 0-6; other selectors or values
// are ignored, a getter of another selector reads 0);
void audio_source_select_set(int sel, int value);
int audio_source_select_get(int sel);
// the 32-bit level word (+4) of audio input 0 or 1; 0 for other inputs.
uint32_t audio_input_level_get(int i);
