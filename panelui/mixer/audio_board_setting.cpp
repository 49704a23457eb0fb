/*
 * Keeps the audio-effect board's settings in one static record, loads and saves it whole, and
 * holds the range of each effect parameter. Loading accepts the file when the markers at both ends
 * match; after two failed tries it builds a default record and writes that. The range rows also
 * supply the defaults that the equaliser, reverb, echo and voice resets copy into the record.
 * Those resets change memory only: the values reach the file through save_record, which works
 * together with the shared changed mark.
 */
#include "panelui/mixer/audio_board_setting.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "panelui/mixer/audio_board.h"
#include "panelui/settings/save_mark.h"
#include "panelui/settings/settings_files.h"

namespace {

constexpr char kBoardFile[] = "AudioBoardSetting.sav";

AudioBoardSetting g_setting{};
SaveMark g_mark;

using Range = AudioParamRange;

// Bounds are in shown units: the gain row allows -60 to 12, which the record stores as -6000 to
// 1200.
constexpr Range kGainRows[] = {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, -60, 12, 100}};
constexpr Range kReverbRows[] = {{0, 0, 1, 1},     {50, 0, 200, 1}, {100, 0, 300, 1},
                                 {100, 0, 100, 1}, {60, 0, 100, 1}, {50, 0, 100, 1},
                                 {0, 0, 0, 1}};
// A default is already scaled, unlike the bounds beside it: in the third row -200 with scale 10
// means -20, which lies inside -90 to 0.
constexpr Range kEchoRows[] = {{0, 0, 1, 1},      {7500, 20, 20000, 1}, {-200, -90, 0, 10},
                               {400, 0, 3000, 1}, {1000, 0, 3000, 1},   {0, 0, 1, 1},
                               {0, 0, 100, 1},    {100, 0, 100, 1}};
constexpr Range kVoiceRows[] = {{0, 0, 1, 1}, {200, 55, 300, 1}, {130, 66, 200, 1}};
constexpr Range kDenoiseRows[] = {{0, 0, 1, 1}, {20, 0, 100, 1}};

// Per band: enable, switch, frequency, Q x 1024, gain x 256 (defaults and frequency bounds).
struct BandDefaults {
    int16_t enable, frequency, gain, low, high;
};
// Gains are stored as shown value x 256, so 768, 256 and 512 mean 3, 1 and 2. The fourth band
// onwards starts disabled.
constexpr BandDefaults kBands[kEqBands] = {
    {1, 100, 768, 20, 500}, {1, 800, 256, 500, 2000}, {1, 3000, 512, 2000, 12000},
    {0, 0, 0, 20, 20000},   {0, 0, 0, 20, 20000},     {0, 0, 0, 20, 20000},
    {0, 0, 0, 20, 20000},   {0, 0, 0, 20, 20000},     {0, 0, 0, 20, 20000},
    {0, 0, 0, 20, 20000},
};

// The rows follow the layout of a channel's eq array, so one index serves both: three common rows,
// then five for each band. Band 9 ends at row 5 x 9 + 7 = 52, the last of the 53.
std::array<Range, kEqVariables> make_eq_rows() {
    std::array<Range, kEqVariables> rows{};
    rows[0] = {1, 0, 1, 1};
    rows[1] = {0, 0, 0, 1};
    rows[2] = {0, 0, 0, 1};
    for (int b = 0; b < kEqBands; ++b) {
        const BandDefaults& d = kBands[b];
        rows[5 * b + 3] = {d.enable, 0, 1, 1};
        rows[5 * b + 4] = {0, 0, 1, 1};
        rows[5 * b + 5] = {d.frequency, d.low, d.high, 1};
        // Both bounds equal the default, which leaves a single permitted Q of 724 / 1024, about
        // 0.707.
        rows[5 * b + 6] = {724, 724, 724, 1024};
        rows[5 * b + 7] = {d.gain, -12, 12, 256};
    }
    return rows;
}
const std::array<Range, kEqVariables> kEqRows = make_eq_rows();

// An index outside the table yields row 0, so the caller gets a usable range but no sign that the
// index was wrong.
template <size_t N>
Range row_of(const Range (&rows)[N], int variable) {
    return variable >= 0 && variable < static_cast<int>(N) ? rows[variable] : rows[0];
}

bool setting_channel_ok(int channel) {
    return channel >= 0 && channel < kAudioBoardChannels;
}

// Reads the file over the record; true when both markers are right.
int write_record() {
    return write_file_whole(kBoardFile, &g_setting, sizeof g_setting);
}

// Written now; the mark stays until a write succeeds.
int save_record() {
    return g_mark.save(write_record) ? 1 : 0;
}

bool read_and_check() {
    read_file_whole(kBoardFile, &g_setting, sizeof g_setting);
    // The markers at bytes 0 and 632 decide the result, not the number of bytes read.
    return g_setting.start_marker == kAudioBoardStartMarker &&
           g_setting.end_marker == kAudioBoardEndMarker;
}

// Must run before a default record is saved, because a file without the markers fails
// read_and_check at the next load.
void write_markers() {
    g_setting.start_marker = kAudioBoardStartMarker;
    g_setting.end_marker = kAudioBoardEndMarker;
}

}  // namespace

AudioParamRange audio_effect_param_range(int type, int variable, int band) {
    switch (type) {
        case kEffectGain:
            return row_of(kGainRows, variable);
        case kEffectEq: {
            if (variable >= 0 && variable <= 2) return kEqRows[variable];
            if (variable < 3 || variable > 7) return kEqRows[0];
            // Variables 3 to 7 count within a band: band 2 with variable 5 gives row 15, a default
            // of 3000 between 2000 and 12000.
            const int row = 5 * band + variable;
            // Catches a band outside 0-9: band 10 with variable 3 would be row 53, one past the
            // end.
            return row >= 3 && row < kEqVariables ? kEqRows[row] : Range{0, 0, 0, 0};
        }
        case kEffectReverb:
            return row_of(kReverbRows, variable);
        case kEffectEcho:
            return row_of(kEchoRows, variable);
        case kEffectVoice:
            return row_of(kVoiceRows, variable);
        case kEffectDenoise:
            return row_of(kDenoiseRows, variable);
        default:
            return Range{0, 0, 0, 0};
    }
}

bool GetEffectParaMap(int type, int channel, AudioEffectParaMap* map) {
    // The type indexes the two five-entry tables below, so denoise has to be turned away here. On
    // failure the map is left untouched.
    if (type < 0 || type > kEffectVoice || !setting_channel_ok(channel) || !map) {
        std::printf("--%s-- fail\r\n", "GetEffectParaMap");
        return false;
    }
    AudioBoardSetting& s = g_setting;
    // The order here and in kLengths must follow AudioEffectType from 0 to 4.
    int16_t* const locations[] = {s.gain[channel], s.eq[channel], s.reverb[channel],
                                  s.echo[channel], s.voice[channel]};
    constexpr uint16_t kLengths[] = {sizeof s.gain[0], sizeof s.eq[0], sizeof s.reverb[0],
                                     sizeof s.echo[0], sizeof s.voice[0]};
    // Echo on channel 2 gives 3 x 16 + 2 = 50, or 0x32, with a length of 16 bytes.
    map->control = static_cast<uint8_t>(type * 16 + channel);
    map->length = kLengths[type];
    // This points into the live record, so a write through it changes what the next save stores.
    map->location = locations[type];
    std::printf("get effect type = %d ,index = %d\r\n", type, channel);
    std::printf("ctrl = 0x%2x ,data_lens = %d\r\n", map->control, map->length);
    return true;
}

AudioBoardSetting* audio_board_setting_get() {
    return &g_setting;
}

void audio_eq_reset(int channel) {
    if (!setting_channel_ok(channel)) return;
    g_setting.reserved_16[1 + channel] = 0;
    for (int v = 0; v < kEqVariables; ++v)
        g_setting.eq[channel][v] = static_cast<int16_t>(kEqRows[v].default_value);
}

void audio_reverb_reset(int channel) {
    if (!setting_channel_ok(channel)) return;
    // The count has to match both kReverbRows and the width of the record's reverb array; the echo
    // and voice loops follow the same rule.
    for (int v = 0; v < 7; ++v)
        g_setting.reverb[channel][v] = static_cast<int16_t>(kReverbRows[v].default_value);
}

void audio_echo_reset(int channel) {
    if (!setting_channel_ok(channel)) return;
    for (int v = 0; v < 8; ++v)
        g_setting.echo[channel][v] = static_cast<int16_t>(kEchoRows[v].default_value);
}

void audio_voice_change_reset(int channel) {
    if (!setting_channel_ok(channel)) return;
    for (int v = 0; v < 3; ++v)
        g_setting.voice[channel][v] = static_cast<int16_t>(kVoiceRows[v].default_value);
}

void AudioEffect_ResetGainParam(int channel) {
    if (!setting_channel_ok(channel)) return;
    int16_t* g = g_setting.gain[channel];
    g[0] = g[1] = g[2] = 0;
    std::printf("--%s--port =%d, en=%d,mute=%d, gain =%d\r\n", "AudioEffect_ResetGainParam",
                channel, g[0], g[1], g[2]);
}

void audio_board_denoise_reset(int input) {
    if (input != 0 && input != 1) return;
    g_setting.denoise[input][0] = 0;
    g_setting.denoise[input][1] = 20;
}

void audio_board_setting_load() {
    if (read_and_check()) return;
    // A card that answered badly once may answer well the second time.
    if (read_and_check()) return;
    std::printf("reset audio board setting save\r");
    write_markers();
    ResetAudioBoardSetting();
    save_record();
}

int SaveAudioBoardSetting() {
    std::printf("SaveAudioBoardSetting\r");
    return save_record();
}

void audio_board_setting_reset_save() {
    write_markers();
    ResetAudioBoardSetting();
    save_record();
}

size_t audio_board_setting_read() {
    return read_file_whole(kBoardFile, &g_setting, sizeof g_setting);
}

int audio_board_setting_write() {
    return save_record();
}

void audio_board_dirty_set(int value) {
    if (value)
        g_mark.mark();
    else
        g_mark.clear();
}

int audio_board_dirty_get() {
    return g_mark.pending() ? 1 : 0;
}

void audio_board_dirty_timer_cb() {
    g_mark.mark();
}

SavedRecord audio_board_saved_record() {
    // The caller receives the address of the same mark that the save functions use, so both see
    // one state.
    return {kBoardFile, &g_mark, write_record};
}

void audio_board_setting_clear() {
    // The markers are zeroed as well, so a record saved straight after this is rejected by the
    // next load and replaced by the defaults.
    std::memset(&g_setting, 0, sizeof g_setting);
    g_mark.clear();
}
