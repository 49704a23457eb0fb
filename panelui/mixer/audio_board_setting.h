// The audio-effect board's settings record (AudioBoardSetting.sav, 636 bytes), its parameter
// ranges, the per-block resets and the file load and save.
//
// Channels: 0 = MIC 1, 1 = MIC 2, 2 = LINE IN. Microphone functions exist for channels 0 and 1;
// the effect blocks for 0-2 (the record has room for a fourth channel that is never used).
// Main thread only; the record needs no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include "panelui/settings/save_mark.h"

constexpr uint32_t kAudioBoardStartMarker = 0x20250382;
constexpr uint32_t kAudioBoardEndMarker = 0x123456;
constexpr int kAudioBoardChannels = 3;
constexpr int kEqVariables = 53;
constexpr int kEqBands = 10;

#pragma pack(push, 1)
struct AudioBoardSetting {
    uint32_t start_marker;
    uint8_t input_flag;  // first byte of the input block, 0 or 1
    uint8_t power_mode;
    uint8_t phantom[2];
    uint8_t reserved_8;
    uint8_t mic_mode[2];
    uint8_t reserved_11;
    int16_t mic_gain[2];     // 0-31 as sent
    int16_t reserved_16[5];  // the equaliser reset of channel c clears word 1 + c
    int16_t gain[4][3];      // port gain: enable, mute, gain in dB x 100
    int16_t denoise[2][2];   // noise reduction: enable, level 0-100
    uint8_t reserved_58[4];
    int16_t eq[4][kEqVariables];
    int16_t reverb[4][7];
    int16_t echo[4][8];
    int16_t voice[4][3];
    int16_t reserved_630;
    uint32_t end_marker;
};
#pragma pack(pop)

static_assert(sizeof(AudioBoardSetting) == 636, "AudioBoardSetting.sav holds 636 bytes");
static_assert(offsetof(AudioBoardSetting, input_flag) == 4, "input flag");
static_assert(offsetof(AudioBoardSetting, power_mode) == 5, "power mode");
static_assert(offsetof(AudioBoardSetting, phantom) == 6, "phantom power");
static_assert(offsetof(AudioBoardSetting, mic_mode) == 9, "mic modes");
static_assert(offsetof(AudioBoardSetting, mic_gain) == 12, "mic gains");
static_assert(offsetof(AudioBoardSetting, reserved_16) == 16, "reserved words");
static_assert(offsetof(AudioBoardSetting, gain) == 26, "port-gain blocks");
static_assert(offsetof(AudioBoardSetting, denoise) == 50, "noise reduction");
static_assert(offsetof(AudioBoardSetting, eq) == 62, "equaliser blocks");
static_assert(offsetof(AudioBoardSetting, reverb) == 486, "reverb blocks");
static_assert(offsetof(AudioBoardSetting, echo) == 542, "echo blocks");
static_assert(offsetof(AudioBoardSetting, voice) == 606, "voice-changer blocks");
static_assert(offsetof(AudioBoardSetting, end_marker) == 632, "end marker");

// Effect types as the board addresses them (control address = type * 16 + channel).
enum AudioEffectType : int {
    kEffectGain = 0,
    kEffectEq = 1,
    kEffectReverb = 2,
    kEffectEcho = 3,
    kEffectVoice = 4,
    kEffectDenoise = 5,  // range table only; not a board block
};

// One row of the parameter range table; bounds in shown units, stored = shown x scale.
struct AudioParamRange {
    int32_t default_value;
    int32_t lower;
    int32_t upper;
    int32_t scale;
    bool operator==(const AudioParamRange& o) const {
        return default_value == o.default_value && lower == o.lower && upper == o.upper &&
               scale == o.scale;
    }
};
AudioParamRange audio_effect_param_range(int type, int variable, int band);

// Where a block lives and how the board addresses it.
struct AudioEffectParaMap {
    uint8_t control;    // type * 16 + channel
    uint16_t length;    // block bytes
    int16_t* location;  // inside the record
};
// False (with "--GetEffectParaMap-- fail") for a type above 4 or a channel above 2.
bool GetEffectParaMap(int type, int channel, AudioEffectParaMap* map);

// The record (allocated zero-filled on first use).
AudioBoardSetting* audio_board_setting_get();

// Per-block resets of the record (nothing sent).
void audio_eq_reset(int channel);
void audio_reverb_reset(int channel);
void audio_echo_reset(int channel);
void audio_voice_change_reset(int channel);
void AudioEffect_ResetGainParam(int channel);
void audio_board_denoise_reset(int input);

// Loads the file; a missing, short or damaged one is read a second time and then replaced by the
// defaults (ResetAudioBoardSetting, which also tells the board) and written back.
void audio_board_setting_load();
// Writes the record (atomic replace). 1 written, 0 failed: the changed mark stays set until a
// write succeeds.
int SaveAudioBoardSetting();
// Factory reset: markers, ResetAudioBoardSetting, file written.
void audio_board_setting_reset_save();
// Raw file access without checks.
size_t audio_board_setting_read();
int audio_board_setting_write();

// The changed mark that the auto-save reads, and the soft-timer callback that raises it. Only a
// successful write clears it (save_mark.h); 0 here drops it (a record loaded afresh, tests).
void audio_board_dirty_set(int value);
int audio_board_dirty_get();
void audio_board_dirty_timer_cb();

// The record's file, mark and write, for the auto-save's walk of every record.
SavedRecord audio_board_saved_record();

// The record to all zero and the changed mark to 0.
void audio_board_setting_clear();
