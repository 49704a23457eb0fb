/*
 * Stores each mix setting in the user settings and then tells the hardware about it. Volume and
 * mute calls take a UI position, which a table turns into a mixer channel; the other setters take
 * an input, channel or selector directly. Microphone gains take a separate path: they are kept per
 * input type, and the gain of the current type goes to the audio-effect board. The getters read
 * the stored settings and do not ask the hardware.
 */
#include "panelui/mixer/audio_mix.h"

#include <algorithm>

#include "panelui/mixer/audio_board.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/runtime/user_setting.h"

namespace {

// Each channel 0-12 appears exactly once, so no two positions share a fader: position 0 drives
// channel 2 and position 11 drives channel 0.
constexpr int kChannelOfPosition[kAudioUiPositions] = {2, 3, 10, 11, 5, 6, 9, 4, 12, 7, 8, 0, 1};
// Covers inputs 0-8, two more than kAudioMixInputs; any other input falls to bit 11.
constexpr int kMixBitOfInput[] = {0, 1, 8, 9, 3, 4, 7, 2, 10};
constexpr int kMixBitOther = 11;

bool valid_position(int p) {
    return p >= 0 && p < kAudioUiPositions;
}
bool valid_input(int i) {
    return i >= 0 && i < kAudioMixInputs;
}
bool mic_input(int i) {
    return i >= kAudioMicFirst && i < kAudioMixInputs;
}

// Does no range check, so callers must validate the index first.
AudioInputEntry& input(int i) {
    return settings_get()->audio_inputs[i];
}

void send_mic_gain(int i) {
    const int g = audio_mic_gain_get(i);
    // Only the sent value is capped: a stored gain of 40 goes out as 31 but still reads back as
    // 40. Inputs 4-6 become board channels 0-2.
    audio_board_mic_gain_set(i - kAudioMicFirst, std::min(g, kAudioBoardGainMax));
}

}  // namespace

int audio_channel_of_position(int p) {
    return valid_position(p) ? kChannelOfPosition[p] : -1;
}

int audio_mix_bit_of_input(int i) {
    constexpr int n = sizeof kMixBitOfInput / sizeof kMixBitOfInput[0];
    return i >= 0 && i < n ? kMixBitOfInput[i] : kMixBitOther;
}

void audio_volume_set(int p, int v) {
    if (!valid_position(p)) return;
    const int c = kChannelOfPosition[p];
    settings_get()->audio_volume[c] = static_cast<uint8_t>(v);
    link_send_a53(129, 16, static_cast<uint8_t>(c), static_cast<uint8_t>(v), 0);
}

int audio_volume_get(int p) {
    return valid_position(p) ? settings_get()->audio_volume[kChannelOfPosition[p]] : 0;
}

void audio_mute_set(int p, int m) {
    if (!valid_position(p)) return;
    const int c = kChannelOfPosition[p];
    uint8_t& mute = settings_get()->audio_mute[c];
    // Only the lowest bit counts, so 2 unmutes and 3 mutes, unlike audio_afv_set, where any
    // nonzero value means on.
    mute = static_cast<uint8_t>(m & 1);
    link_send_a53(129, 18, static_cast<uint8_t>(c), mute, 0);
}

int audio_mute_get(int p) {
    return valid_position(p) ? settings_get()->audio_mute[kChannelOfPosition[p]] : 0;
}

void audio_afv_set(int i, int f) {
    if (!valid_input(i)) return;
    const uint8_t flag = f != 0 ? 1 : 0;
    input(i).follow_video = flag;
    link_send_a53(129, 22, static_cast<uint8_t>(i), flag, 0);
}

int audio_afv_get(int i) {
    return valid_input(i) ? input(i).follow_video : 0;
}

void audio_mix_mask_set(int sel, uint16_t mask) {
    // One mask is stored whatever sel is; sel travels only in the message. A mask of 0x0903 is
    // sent as 0x03, then 0x09.
    settings_get()->audio_mix_mask = mask;
    link_send_a53(129, 20, static_cast<uint8_t>(sel), static_cast<uint8_t>(mask & 0xFF),
                  static_cast<uint8_t>(mask >> 8));
}

uint16_t audio_mix_mask_get() {
    return settings_get()->audio_mix_mask;
}

void audio_input_type_set(int i, int t) {
    if (!valid_input(i)) return;
    input(i).input_type = static_cast<uint8_t>(t >= 0 && t < kAudioInputTypes ? t : 0);
    // Each type has its own gain, so a new type can change the gain in force and the board has to
    // be told.
    if (mic_input(i)) send_mic_gain(i);
}

int audio_input_type_get(int i) {
    return valid_input(i) ? input(i).input_type : 0;
}

// The stored type indexes the gains; a type outside 0-4 in a loaded file reads as type 0.
void audio_mic_gain_set(int i, int g) {
    if (!mic_input(i)) return;
    AudioInputEntry& e = input(i);
    const int type = e.input_type < kAudioInputTypes ? e.input_type : 0;
    // Store before sending: send_mic_gain reads the gain back from the settings, so the other
    // order would send the old one.
    e.gains[type] = static_cast<uint8_t>(g);
    send_mic_gain(i);
}

int audio_mic_gain_get(int i) {
    if (!mic_input(i)) return 0;
    const AudioInputEntry& e = input(i);
    const int type = e.input_type < kAudioInputTypes ? e.input_type : 0;
    return static_cast<int>(e.gains[type]);
}

void audio_channel_volume_set16(int channel, int v) {
    if (channel < 0 || channel >= kAudioChannels) return;
    // The stored volume is one byte: 0x0164 is kept as 0x64, while the message carries 0x64 and
    // 0x01.
    settings_get()->audio_volume[channel] = static_cast<uint8_t>(v & 0xFF);
    link_send_a53(129, 16, static_cast<uint8_t>(channel), static_cast<uint8_t>(v & 0xFF),
                  static_cast<uint8_t>((v >> 8) & 0xFF));
}

void audio_mic_gain_send(int i) {
    if (mic_input(i)) send_mic_gain(i);
}

void audio_source_select_set(int sel, int value) {
    if (sel < 0 || sel > 1 || value < 0 || value >= kAudioMixInputs) return;
    // This choice is only stored; no message goes out from here.
    settings_get()->audio_source_select[sel] = static_cast<uint8_t>(value);
}

int audio_source_select_get(int sel) {
    return sel == 0 || sel == 1 ? settings_get()->audio_source_select[sel] : 0;
}

uint32_t audio_input_level_get(int i) {
    return i == 0 || i == 1 ? input(i).level : 0;
}
