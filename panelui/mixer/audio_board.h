// The audio-effect board on serial link 1: every settings change sent as it happens, the input
// block at start, the board version, effect blocks read back, and the audio registers behind the
// board. Frames follow the board link (devices/board_link.h), address byte 1.
//
// "Written" frames (effect writes) go out at once without waiting; "sent" frames follow the link's
// flow control. Setters store into the record (audio_board_setting.h) before sending; a channel,
// input or variable out of range makes a setter do nothing and a getter answer 0. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "panelui/mixer/audio_board_setting.h"

constexpr uint32_t kEchoResendDelayMs = 200;
constexpr uint32_t kAudioBoardDirtyDelayMs = 2000;
constexpr uint32_t kAudioBoardStartDelayMs = 500;
constexpr uint32_t kAudioReadBackTimeoutMs = 200;

// Effect blocks.
void AudioEffect_WriteSetting(uint8_t control, uint8_t* payload, size_t length);
void AudioEffect_SetSetting(int type, int channel);
// Reads a block back; its length, or 0 (no answer in 200 ms, or a payload of another length).
int AudioEffect_ReadSetting(int type, int channel, uint8_t* destination);
void AudioEffect_ParseSetting(int type, int channel, const uint8_t* source);
int AudioEffect_GetSetting(int type, int channel, uint8_t* destination);
// Writes every variable that differs from the record; refuses a length other than the block's.
void audio_effect_block_update(int type, int channel, const uint8_t* source, size_t length);

// Single variables (stored and written; the pages arm the dirty timer themselves).
void audio_eq_var_set(int channel, int variable, int band, int value);
void audio_reverb_var_set(int channel, int variable, int value);
void audio_echo_var_set(int channel, int variable, int value);
void AudioEffect_SetVoiceChangeVar(int channel, int variable, int value);
void AudioEffect_SetGainVar(int channel, int variable, int value);
int audio_eq_var_get(int channel, int variable, int band);
int audio_reverb_var_get(int channel, int variable);
int audio_echo_var_get(int channel, int variable);
int audio_voice_change_var_get(int channel, int variable);
int audio_gain_var_get(int channel, int variable);
// The record's defaults of one effect block (kEffectEq, kEffectReverb, kEffectEcho, kEffectVoice);
// another type changes nothing. Nothing is sent.
void audio_effect_block_reset(int type, int channel);

// Re-sends the channel's echo enable 200 ms after the last "Max Delay" change (one timer per
// channel), when that enable is on.
void audio_echo_resend_arm(int channel);

// Microphones (input 0 or 1): stored, sent, marked changed.
void audio_board_mic_gain_set(int input, int gain);
void audio_board_phantom_power_set(int input, int flag);
void audio_board_mic_mode_set(int input, int mode);
void audio_board_denoise_enable_set(int input, int enable);
void audio_board_denoise_level_set(int input, int level);
void audio_board_denoise_set(int input, uint32_t word);  // enable low 16 bits, level high 16
int audio_board_mic_gain_get(int input);
int audio_board_phantom_power_get(int input);
int audio_board_mic_mode_get(int input);
int audio_board_denoise_enable_get(int input);
int audio_board_denoise_level_get(int input);
uint32_t audio_board_denoise_get(int input);
void audio_board_input_flag_set(int flag);
int audio_board_input_flag_get();

void audio_board_power_mode_set(int mode);
int audio_board_power_mode_get();
// The 13-byte input block, then the power mode.
void audio_board_send_inputs();
// Every input setting and the equaliser blocks of channels 0-2.
void audio_board_apply_all();

// The board version: 0 until read; only the answers 0 and 1 are kept.
void AudioEffect_CheckBoadVersion();
int audio_board_version_get();
int audio_board_power_switch_read();
void audio_board_power_switch_report(int value);

// Audio registers behind the board (0x69/3 write, 0x69/4 read).
void audio_fpga_reg_set(int reg, int value);
int audio_fpga_reg_get(int reg);

// The record's defaults, the input block sent, then the reset notice (0x68/6).
void ResetAudioBoardSetting();
// Start-up (a soft timer 500 ms after start): load, version, input block.
void audio_board_start();

// Tests: the allocator of AudioEffect_SetSetting's payload (nullptr: malloc again). When it gives
// nothing, the block is not sent and "--AudioEffect_SetSetting--malloc buffer null" is printed.
void audio_effect_payload_alloc_set(void* (*alloc)(size_t));
// Tests: the record to all zero, the version and the main switch back to 0.
void audio_board_test_reset();
