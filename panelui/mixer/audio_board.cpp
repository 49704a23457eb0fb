/*
 * Keeps the audio-effect board on serial link 1 in step with the settings record. Setters change
 * the record first and build their frame from it or from the same value; getters answer from the
 * record without asking the board. Effect changes go out either as a whole block or as a single
 * variable, and both end in AudioEffect_WriteSetting, which adds the sum and sends the header
 * frame before the payload bytes. Microphone and input settings travel as short command frames, or
 * together in one input block. The record has to be loaded or reset before the input block is
 * sent, since that block is built from it alone.
 */
#include "panelui/mixer/audio_board.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/link_frame.h"
#include "common/time_util.h"
#include "panelui/devices/board_link.h"
#include "panelui/mixer/audio_mix.h"
#include "panelui/runtime/soft_timers.h"

namespace {

constexpr int kBoardLink = 1;
constexpr uint8_t kCmdEffect = 0xF0;
constexpr uint8_t kCmdReadBack = 0xF1;
constexpr uint8_t kCmdMic = 0x81;
constexpr uint8_t kCmdDevice = 0x68;
constexpr uint8_t kCmdRegister = 0x69;
// Second byte of both the effect write and the read-back request; the command byte before it tells
// the two apart.
constexpr uint8_t kEffectWrite = 0x80;
// Same number as kCmdMic but another role: here it is the second byte of a kCmdEffect frame and
// selects the input block instead of an effect block.
constexpr uint8_t kInputBlock = 0x81;
constexpr size_t kInputBlockSize = 13;
// Index of the echo variable whose change arms the delayed resend of the echo enable.
constexpr int kEchoMaxDelay = 4;
constexpr int kAudioMicInputFirst = 4;  // mixer audio inputs 4 and 5 are MIC 1 and MIC 2

// Variables per block type (port gain, equaliser, reverb, echo, voice changer).
constexpr int kBlockVariables[] = {3, kEqVariables, 7, 8, 3};

// Signed on purpose: the test in AudioEffect_CheckBoadVersion relies on 0xFF counting as -1.
int8_t g_version = 0;
int g_power_switch = 0;
AudioEffectParaMap g_last_map{};

AudioBoardSetting& rec() {
    return *audio_board_setting_get();
}

bool channel_ok(int channel) {
    return channel >= 0 && channel < kAudioBoardChannels;
}

bool input_ok(int input) {
    return input == 0 || input == 1;
}

void log_bytes(const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i)
        std::printf("%02X ", bytes[i]);
    std::printf("\r\n");
}

// One variable of a block: stored, then the one-variable frame.
void write_variable(int type, int channel, int variable, int number, int value) {
    // Shared path of the single-variable setters and audio_effect_block_update. The variable index
    // isn't checked here, so callers must keep it inside the block, or the store lands outside it.
    // The change isn't marked either: that is left to the caller.
    AudioEffectParaMap map;
    if (!GetEffectParaMap(type, channel, &map)) return;
    map.location[variable] = static_cast<int16_t>(value);
    // Number, low byte, high byte, then room for the sum. Variable 14 set to -100 (0xFF9C) gives
    // 0E 9C FF and the sum.
    uint8_t payload[4] = {static_cast<uint8_t>(number), static_cast<uint8_t>(value & 0xFF),
                          static_cast<uint8_t>((value >> 8) & 0xFF), 0};
    AudioEffect_WriteSetting(map.control, payload, sizeof payload);
}

// The type is used as an index unchecked, so callers pass only the effect constants, and their
// values must match the order of both kBlockVariables and blocks[] below.
int read_variable(int type, int channel, int variable) {
    if (!channel_ok(channel) || variable < 0 || variable >= kBlockVariables[type]) return 0;
    AudioBoardSetting& s = rec();
    const int16_t* blocks[] = {s.gain[channel], s.eq[channel], s.reverb[channel], s.echo[channel],
                               s.voice[channel]};
    return blocks[type][variable];
}

void send_mic(uint8_t sub, uint8_t d1, uint8_t d2, uint8_t d3) {
    uart_link_send(kBoardLink, kCmdMic, sub, d1, d2, d3);
}

// One instance per channel, because a soft timer callback takes no argument and so can't be told
// its channel. The enable is read when the timer fires, so an echo switched off during the wait is
// not sent again.
template <int Channel>
void echo_enable_resend() {
    const int enable = rec().echo[Channel][0];
    if (enable) write_variable(kEffectEcho, Channel, 0, 0, enable);
}
SoftTimerCallback const kEchoResend[kAudioBoardChannels] = {
    echo_enable_resend<0>, echo_enable_resend<1>, echo_enable_resend<2>};

// The allocator of an effect block's payload (tests make it fail).
void* (*g_payload_alloc)(size_t) = std::malloc;

}  // namespace

// The payload must be writable and its last byte spare, since the sum is put in place before
// sending. The length counts that byte too and travels low byte first: 300 goes out as 2C 01.
void AudioEffect_WriteSetting(uint8_t control, uint8_t* payload, size_t length) {
    if (!payload || length == 0) return;
    std::printf("--%s-- ctr addr =0x%2x data_size =%d\r\n", "AudioEffect_WriteSetting", control,
                static_cast<int>(length));
    payload_checksum(payload, length);
    // Logged after the sum is set, so the print shows the bytes as they leave.
    log_bytes(payload, length);
    uart_link_write(kBoardLink, kCmdEffect, kEffectWrite, control,
                    static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8));
    uart_link_raw_send(kBoardLink, payload, length);
}

void AudioEffect_SetSetting(int type, int channel) {
    AudioEffectParaMap map;
    if (!GetEffectParaMap(type, channel, &map)) return;
    g_last_map = map;
    // Two bytes more than the data: a leading 0xFF where a single-variable frame has the variable
    // number, and the sum at the end. A block of 7 variables, 14 bytes, makes a payload of 16.
    const size_t size = map.length + 2u;
    const std::unique_ptr<uint8_t, decltype(&std::free)> payload(
        static_cast<uint8_t*>(g_payload_alloc(size)), &std::free);
    if (!payload) {
        std::printf("--%s--malloc buffer null\r\n", "AudioEffect_SetSetting");
        return;
    }
    payload.get()[0] = 0xFF;
    std::memcpy(payload.get() + 1, map.location, map.length);
    payload.get()[size - 1] = 0;
    std::printf("--%s--[%d] data\r\n", "AudioEffect_SetSetting", map.length);
    AudioEffect_WriteSetting(map.control, payload.get(), size);
    // Marked here and not in AudioEffect_WriteSetting, so single-variable writes stay unmarked.
    // The early returns above leave the mark alone as well.
    audio_board_dirty_set(1);
}

// Whatever the allocator returns is released with std::free, so it must hand out memory that free
// accepts.
void audio_effect_payload_alloc_set(void* (*alloc)(size_t)) {
    g_payload_alloc = alloc ? alloc : std::malloc;
}

// Only fetches: the record stays as it is until the caller hands the bytes to
// AudioEffect_ParseSetting. The destination must hold the whole block; with a null one the block
// is still requested and its length returned.
int AudioEffect_ReadSetting(int type, int channel, uint8_t* destination) {
    AudioEffectParaMap map;
    if (!GetEffectParaMap(type, channel, &map)) return 0;
    g_last_map = map;
    uart_payload_len = 0;  // an earlier answer must not pass for this one
    uart_link_send(kBoardLink, kCmdReadBack, kEffectWrite, map.control, 0, 0);
    if (!uart_link_wait_ack(kBoardLink, kAudioReadBackTimeoutMs)) {
        std::printf("--%s---read buffer fail = %d\r\n", "AudioEffect_ReadSetting",
                    static_cast<int>(uart_payload_len));
        return 0;
    }
    // The answer has one byte ahead of the data, which the copy below skips. A block of 14 data
    // bytes is accepted only as a payload of 15.
    if (uart_payload_len != map.length + 1u) {
        std::printf("--%s---read buffer lens = %d\r\n", "AudioEffect_ReadSetting",
                    static_cast<int>(uart_payload_len));
        return 0;
    }
    if (destination) std::memcpy(destination, uart_payload_buf + 1, map.length);
    return map.length;
}

// Stores a block in the record without sending it or marking a change. The source must hold the
// full block, as no length is passed to check against.
void AudioEffect_ParseSetting(int type, int channel, const uint8_t* source) {
    AudioEffectParaMap map;
    if (!source || !GetEffectParaMap(type, channel, &map)) return;
    std::memcpy(map.location, source, map.length);
    log_bytes(source, map.length);
}

// Copies from the record, not from the board; AudioEffect_ReadSetting is the one that asks the
// board.
int AudioEffect_GetSetting(int type, int channel, uint8_t* destination) {
    AudioEffectParaMap map;
    if (!destination || !GetEffectParaMap(type, channel, &map)) return 0;
    std::memcpy(destination, map.location, map.length);
    log_bytes(destination, map.length);
    return map.length;
}

void audio_effect_block_update(int type, int channel, const uint8_t* source, size_t length) {
    AudioEffectParaMap map;
    if (!source || !GetEffectParaMap(type, channel, &map)) return;
    if (length != map.length) {
        std::printf("set effect data len error:%d,%d\r\n", static_cast<int>(length), map.length);
        return;
    }
    bool changed = false;
    // The length is in bytes and each variable takes two. Equal values are skipped, so a block
    // that differs in one variable costs one write, and an identical block sends nothing and marks
    // nothing.
    for (int v = 0; v < map.length / 2; ++v) {
        int16_t value;
        // Copied bytewise because the source is a plain byte pointer and may not be aligned for
        // int16_t.
        std::memcpy(&value, source + 2 * v, 2);
        if (value == map.location[v]) continue;
        write_variable(type, channel, v, v, value);
        changed = true;
    }
    if (changed) audio_board_dirty_set(1);
}

// Variables 0 to 2 belong to the whole equaliser and ignore the band; 3 to 7 exist once per band.
void audio_eq_var_set(int channel, int variable, int band, int value) {
    if (!channel_ok(channel) || variable < 0 || variable > 7) return;
    if (variable <= 2) {
        write_variable(kEffectEq, channel, variable, variable, value);
        return;
    }
    if (band < 0 || band >= kEqBands) return;
    // Bands follow the three common variables in groups of five: variable 3 of band 0 is number 3,
    // and variable 4 of band 2 is 4 + 10 = 14. audio_eq_var_get uses the same formula, so the two
    // must change together.
    const int number = variable + 5 * band;
    write_variable(kEffectEq, channel, number, number, value);
}

void audio_reverb_var_set(int channel, int variable, int value) {
    if (!channel_ok(channel) || variable < 0 || variable > 6) return;
    write_variable(kEffectReverb, channel, variable, variable, value);
}

void audio_echo_var_set(int channel, int variable, int value) {
    if (!channel_ok(channel) || variable < 0 || variable > 7) return;
    write_variable(kEffectEcho, channel, variable, variable, value);
    if (variable == kEchoMaxDelay) audio_echo_resend_arm(channel);
}

void AudioEffect_SetVoiceChangeVar(int channel, int variable, int value) {
    std::printf("--%s--ch=%d,var_index=%d,value=%d\r\n", "AudioEffect_SetVoiceChangeVar", channel,
                variable, value);
    if (!channel_ok(channel) || variable < 0 || variable > 2) return;
    write_variable(kEffectVoice, channel, variable, variable, value);
}

void AudioEffect_SetGainVar(int channel, int variable, int value) {
    std::printf("--%s--ch=%d,var_index=%d,value=%d\r\n", "AudioEffect_SetGainVar", channel,
                variable, value);
    // Has to come before the print below, which indexes the record by channel.
    if (!channel_ok(channel) || variable < 0 || variable > 2) return;
    write_variable(kEffectGain, channel, variable, variable, value);
    const int16_t* g = rec().gain[channel];
    std::printf("--effect_data=%d,data_buff[0]=%d,data_buff[1]=%d,data_buff[2]=%d\r\n", value, g[0],
                g[1], g[2]);
}

// Only variable and band are checked here; read_variable checks the channel.
int audio_eq_var_get(int channel, int variable, int band) {
    if (variable < 0 || variable > 7) return 0;
    if (variable <= 2) return read_variable(kEffectEq, channel, variable);
    if (band < 0 || band >= kEqBands) return 0;
    return read_variable(kEffectEq, channel, variable + 5 * band);
}
int audio_reverb_var_get(int channel, int variable) {
    return read_variable(kEffectReverb, channel, variable);
}
int audio_echo_var_get(int channel, int variable) {
    return read_variable(kEffectEcho, channel, variable);
}
int audio_voice_change_var_get(int channel, int variable) {
    return read_variable(kEffectVoice, channel, variable);
}
int audio_gain_var_get(int channel, int variable) {
    return read_variable(kEffectGain, channel, variable);
}

// The gain block has no case here; ResetAudioBoardSetting resets it through
// AudioEffect_ResetGainParam.
void audio_effect_block_reset(int type, int channel) {
    switch (type) {
        case kEffectEq:
            audio_eq_reset(channel);
            break;
        case kEffectReverb:
            audio_reverb_reset(channel);
            break;
        case kEffectEcho:
            audio_echo_reset(channel);
            break;
        case kEffectVoice:
            audio_voice_change_reset(channel);
            break;
        default:
            break;
    }
}

// Stopping first starts the wait afresh on each call, so a dragged control leads to one resend:
// changes at 0, 100 and 150 ms give a single frame at about 350 ms.
void audio_echo_resend_arm(int channel) {
    if (!channel_ok(channel)) return;
    soft_timer_stop(kEchoResend[channel]);
    soft_timer_start(kEchoResend[channel], kEchoResendDelayMs);
}

void audio_board_mic_gain_set(int input, int gain) {
    if (!input_ok(input)) return;
    rec().mic_gain[input] = static_cast<int16_t>(gain);
    // The frame carries the gains of both inputs, so the new one must already be stored, and the
    // other input's stored gain goes out again with it.
    send_mic(6, static_cast<uint8_t>(rec().mic_gain[0]), static_cast<uint8_t>(rec().mic_gain[1]),
             0);
    audio_board_dirty_set(1);
}

void audio_board_phantom_power_set(int input, int flag) {
    if (!input_ok(input)) return;
    rec().phantom[input] = static_cast<uint8_t>(flag);
    send_mic(1, static_cast<uint8_t>(input), static_cast<uint8_t>(flag), 0);
    audio_board_dirty_set(1);
}

void audio_board_mic_mode_set(int input, int mode) {
    if (!input_ok(input)) return;
    rec().mic_mode[input] = static_cast<uint8_t>(mode);
    send_mic(4, static_cast<uint8_t>(input), static_cast<uint8_t>(mode), 0);
    audio_board_dirty_set(1);
}

void audio_board_denoise_enable_set(int input, int enable) {
    if (!input_ok(input)) return;
    rec().denoise[input][0] = static_cast<int16_t>(enable & 0xFF);
    send_mic(12, static_cast<uint8_t>(input), static_cast<uint8_t>(enable), 0);
    audio_board_dirty_set(1);
}

void audio_board_denoise_level_set(int input, int level) {
    if (!input_ok(input)) return;
    rec().denoise[input][1] = static_cast<int16_t>(level % 101);
    send_mic(14, static_cast<uint8_t>(input), static_cast<uint8_t>(level), 0);
    audio_board_dirty_set(1);
}

void audio_board_denoise_set(int input, uint32_t word) {
    if (!input_ok(input)) return;
    const int enable = static_cast<int16_t>(word & 0xFFFF);
    // Wraps into 0 to 100 rather than clamping: 150 becomes 49. The word 0x00320001 means enable
    // 1, level 50.
    const int level = static_cast<int>((word >> 16) % 101);
    rec().denoise[input][0] = static_cast<int16_t>(enable);
    rec().denoise[input][1] = static_cast<int16_t>(level);
    send_mic(10, static_cast<uint8_t>(input), static_cast<uint8_t>(enable),
             static_cast<uint8_t>(level));
    audio_board_dirty_set(1);
}

int audio_board_mic_gain_get(int input) {
    return input_ok(input) ? rec().mic_gain[input] : 0;
}
int audio_board_phantom_power_get(int input) {
    return input_ok(input) ? rec().phantom[input] : 0;
}
int audio_board_mic_mode_get(int input) {
    return input_ok(input) ? rec().mic_mode[input] : 0;
}
int audio_board_denoise_enable_get(int input) {
    return input_ok(input) ? rec().denoise[input][0] : 0;
}
int audio_board_denoise_level_get(int input) {
    return input_ok(input) ? rec().denoise[input][1] : 0;
}
// Packs the pair in the layout audio_board_denoise_set takes. The uint16_t casts stop a negative
// enable from spreading its sign bits over the level in the high half.
uint32_t audio_board_denoise_get(int input) {
    if (!input_ok(input)) return 0;
    return (static_cast<uint32_t>(static_cast<uint16_t>(rec().denoise[input][1])) << 16) |
           static_cast<uint16_t>(rec().denoise[input][0]);
}

void audio_board_input_flag_set(int flag) {
    rec().input_flag = flag ? 1 : 0;
    send_mic(8, 0, static_cast<uint8_t>(flag), 0);
    audio_board_dirty_set(1);
}

int audio_board_input_flag_get() {
    return rec().input_flag;
}

// The mode itself is only stored; no frame here carries it. What goes out are phantom frames, and
// only when the two inputs differ: input 0 first, then input 1 unless the mode is 1. With equal
// phantom settings nothing is sent, but the change is still marked.
void audio_board_power_mode_set(int mode) {
    AudioBoardSetting& s = rec();
    s.power_mode = static_cast<uint8_t>(mode);
    if (s.phantom[0] != s.phantom[1]) {
        send_mic(1, 0, s.phantom[0], 0);
        if (mode != 1) send_mic(1, 1, s.phantom[1], 0);
    }
    audio_board_dirty_set(1);
}

int audio_board_power_mode_get() {
    return rec().power_mode;
}

void audio_board_send_inputs() {
    const AudioBoardSetting& s = rec();
    // The position of each byte is its meaning, with input 0 before input 1 in each pair. The
    // denoise enables of both inputs come before the two levels, not input by input as in the
    // record. Gains are cut to their low byte.
    uint8_t block[kInputBlockSize] = {
        s.input_flag,
        s.phantom[0],
        s.phantom[1],
        s.mic_mode[0],
        s.mic_mode[1],
        static_cast<uint8_t>(s.mic_gain[0]),
        static_cast<uint8_t>(s.mic_gain[1]),
        static_cast<uint8_t>(s.denoise[0][0]),
        static_cast<uint8_t>(s.denoise[1][0]),
        static_cast<uint8_t>(s.denoise[0][1]),
        static_cast<uint8_t>(s.denoise[1][1]),
        0,
        0,  // sum, set by the send
    };
    // Zero and the block size stand where an effect write has its control address and the low
    // length byte; the next zero is the high length byte.
    uart_link_payload_send(kBoardLink, kCmdEffect, kInputBlock, 0, kInputBlockSize, 0, block,
                           sizeof block);
    // Stores the mode it already has; the call is made for the phantom frames, which must follow
    // the block. It also marks the record changed, so sending the inputs is never free of that
    // effect.
    audio_board_power_mode_set(s.power_mode);
}

// Sends input settings through send_mic instead of the setters, so the stored values aren't
// rewritten. Reverb, echo, voice and gain blocks are not part of it. The power mode comes last so
// that its phantom frames follow the plain ones sent here.
void audio_board_apply_all() {
    AudioBoardSetting& s = rec();
    for (int i = 0; i < 2; ++i)
        send_mic(4, static_cast<uint8_t>(i), s.mic_mode[i], 0);
    for (int i = 0; i < 2; ++i)
        send_mic(1, static_cast<uint8_t>(i), s.phantom[i], 0);
    send_mic(6, static_cast<uint8_t>(s.mic_gain[0]), static_cast<uint8_t>(s.mic_gain[1]), 0);
    send_mic(8, 0, s.input_flag ? 1 : 0, 0);
    for (int c = 0; c < kAudioBoardChannels; ++c)
        AudioEffect_SetSetting(kEffectEq, c);
    audio_board_power_mode_set(s.power_mode);
}

void AudioEffect_CheckBoadVersion() {
    const uint32_t answer = uart_link_request(kBoardLink, kCmdDevice, 1, 0, 0, 0);
    // The version is the top byte of the answer.
    const int8_t version = static_cast<int8_t>(answer >> 24);
    std::printf("AudioEffect_CheckBoadVersion = %d\r\n", version);
    // Kept when at most 1 (signed): 0xFF is -1 and stays; 2 and above leave the stored one.
    if (version <= 1) g_version = version;
}

int audio_board_version_get() {
    // Cast back to unsigned, so a stored -1 is returned as 255.
    return static_cast<uint8_t>(g_version);
}

int audio_board_power_switch_read() {
    const uint32_t answer = uart_link_request(kBoardLink, kCmdMic, 3, 0, 0, 0);
    // The switch is the lowest bit of the answer's third byte, bit 16; the other bits are dropped.
    g_power_switch = static_cast<int>((answer >> 16) & 1);
    std::printf("MIC_PWR_MAIN_SW = %d\r\n", g_power_switch);
    return g_power_switch;
}

void audio_board_power_switch_report(int value) {
    g_power_switch = value;
    std::printf("report MIC power main sw =%d\r\n", value);
}

void audio_fpga_reg_set(int reg, int value) {
    std::printf("Audio fpga set reg =0x%x,%d,value=0x%x,%d\r\n", reg, reg, value, value);
    // The register number goes as two bytes, high byte first: 0x1234 is sent as 12 34. Only the
    // low 8 bits of the value are sent, although the print above shows it whole.
    uart_link_send(kBoardLink, kCmdRegister, 3, static_cast<uint8_t>(reg >> 8),
                   static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
}

int audio_fpga_reg_get(int reg) {
    const uint32_t answer = uart_link_request(
        kBoardLink, kCmdRegister, 4, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), 0);
    // Read as a signed byte: a register holding 0xC8 is returned as -56, not 200. Callers that
    // want the raw byte must mask it.
    const int value = static_cast<int8_t>(answer >> 24);
    std::printf("Audio fpga get reg =0x%x,%d,value=0x%x,%d\r\n", reg, reg, value, value);
    return value;
}

void ResetAudioBoardSetting() {
    AudioBoardSetting& s = rec();
    s.input_flag = 1;
    s.power_mode = 0;
    s.phantom[0] = 1;
    s.phantom[1] = 0;
    s.mic_mode[0] = 2;
    s.mic_mode[1] = 2;
    // The gains aren't fixed defaults: they are taken from the mixer's microphone inputs, so the
    // result depends on the mixer state at the time of the call.
    s.mic_gain[0] = static_cast<int16_t>(audio_mic_gain_get(kAudioMicInputFirst));
    s.mic_gain[1] = static_cast<int16_t>(audio_mic_gain_get(kAudioMicInputFirst + 1));
    std::printf("--%s-- mic1 gain =%d,mic2 gain =%d\r\n", "ResetAudioBoardSetting", s.mic_gain[0],
                s.mic_gain[1]);
    for (int i = 0; i < 2; ++i) {
        audio_board_denoise_reset(i);
        std::printf("--%s--denoise [%d], en=%d,level=%d, \r\n", "ResetAudioBoardSetting", i,
                    s.denoise[i][0], s.denoise[i][1]);
    }
    for (int c = 0; c < kAudioBoardChannels; ++c) {
        audio_eq_reset(c);
        audio_reverb_reset(c);
        audio_echo_reset(c);
        AudioEffect_ResetGainParam(c);
        audio_voice_change_reset(c);
    }
    // Comes after all the resets because the block is built from the record. It holds input
    // settings only, no effect values.
    audio_board_send_inputs();
    // Blocks the calling thread, and keeps the reset notice at least 50 ms behind the input
    // frames.
    delay_ms(50);
    uart_link_send(kBoardLink, kCmdDevice, 6, 0, 0, 0);
}

void audio_board_start() {
    // Loading has to come first: audio_board_send_inputs would otherwise send whatever the record
    // held before.
    audio_board_setting_load();
    AudioEffect_CheckBoadVersion();
    audio_board_send_inputs();
}

// Clears the record and the values kept here, but leaves running echo timers and a replaced
// payload allocator as they are.
void audio_board_test_reset() {
    audio_board_setting_clear();
    g_version = 0;
    g_power_switch = 0;
    g_last_map = AudioEffectParaMap{};
}
