/*
 * Fills the in-memory settings records with their starting values. settings_defaults zeroes
 * UserSetting and then builds it in dependent steps: input and output timings come first, because
 * the layers, the output windows and the scaler block take their sizes from them. The finished
 * program view is then copied to the preset view and the working copy. The smaller functions write
 * into the same shared record, so they can also be applied singly, and those that need the output
 * size use whatever output slot 0 holds at that moment.
 */
#include "panelui/settings/settings_defaults.h"

#include <cstdio>
#include <cstring>

#include "panelui/runtime/user_setting.h"
#include "panelui/video/video_format.h"

namespace {

constexpr int kDefaultFormat = 76;  // 3840x2160x60
constexpr EncodeChannelConfig kProgrammeEncode = {1, 76, 3, 3840, 2160, 60, {}};
constexpr EncodeChannelConfig kInputEncode = {0, 10, 3, 1920, 1080, 60, {}};
constexpr uint8_t kPortTypes[kVideoInputs] = {0, 0, 0, 0, 0, 1};
constexpr uint8_t kLayerAlphaPos[kViewLayers] = {3, 2, 1, 0};

struct AudioInputDefault {
    int entry;
    uint8_t type;
    uint32_t gains[3];
};
// An audio input without a row here keeps the zeros audio_defaults writes first; entry is the
// index into audio_inputs.
constexpr AudioInputDefault kAudioInputDefaults[] = {
    {4, 2, {7, 8, 3}},
    {5, 1, {7, 8, 3}},
    {6, 3, {0, 0, 0}},
};

void output_scaler_defaults(UserSetting* s) {
    OutputScalerBlock& b = s->scaler;
    b.word_0 = 100;
    b.word_2 = 0;
    b.word_4 = 0;
    // Twice the active output size: a 3840 by 2160 output gives 7680 and 4320, so the output slots
    // must be filled first.
    b.word_8 = 2u * settings_output_width();
    b.word_12 = 2u * settings_output_height();
    const uint8_t bytes[6] = {0, 2, 2, 0, 0, 0};
    std::memcpy(b.bytes_16, bytes, sizeof bytes);
    b.word_22 = 1000;
    b.bytes_24[0] = 1;
    b.bytes_24[2] = 0;
}

void program_view_defaults(ViewSave& v) {
    std::memcpy(v.layer_alpha_pos, kLayerAlphaPos, sizeof v.layer_alpha_pos);
    v.word_162 = 100;
    v.word_164 = 100;
    v.word_166 = 1023;
    v.word_168 = 1023;
    for (uint16_t& w : v.words_192)
        w = 100;
    v.logo_index = 1;
    v.still_index = 1;
    v.background_on = 1;
    v.background_index = 1;
}

}  // namespace

void view_layer_defaults(int slot, int input) {
    if (slot < 0 || slot >= kViewLayers || input < 0 || input >= kVideoInputs) return;
    UserSetting* s = settings_get();
    LayerState& layer = s->pgm_view.layers[slot];
    const InputFormatSlot& format = s->inputs[input];
    layer.source = static_cast<uint8_t>(input);
    layer.source_width = format.width;
    layer.source_height = format.height;
    // The crop is the input's whole area and the scale target the whole output, so a 1920 by 1080
    // input on a 3840 by 2160 output is enlarged twofold each way.
    layer.crop_x = 0;
    layer.crop_y = 0;
    layer.crop_width = format.width;
    layer.crop_height = format.height;
    layer.scale_x = 0;
    layer.scale_y = 0;
    layer.scale_width = settings_output_width();
    layer.scale_height = settings_output_height();
    layer.carried_30[0] = 50;
    layer.carried_30[1] = 50;
    layer.carried_30[2] = 50;
    s->layer_flags[slot] = 0;
}

void output_defaults() {
    UserSetting* s = settings_get();
    for (int output = 0; output < kOutputs; ++output) {
        output_timing_slot_fill(output, kDefaultFormat);
        // The fresh entry drops earlier adjustments, so byte_1 has to be set after it.
        s->output_adjust[output] = OutputAdjustEntry{};
        s->output_adjust[output].byte_1 = 1;
    }
}

void output_windows_reset() {
    for (OutputWindow& w : settings_get()->output_windows) {
        w.flag = 0;
        w.x = 0;
        w.width = settings_output_width();
        w.y = 0;
        w.height = settings_output_height();
    }
}

void audio_defaults() {
    UserSetting* s = settings_get();
    for (AudioInputEntry& e : s->audio_inputs) {
        e.follow_video = 0;
        e.level = 0;
        e.input_type = 0;
        for (uint32_t& g : e.gains)
            g = 0;
    }
    for (const AudioInputDefault& d : kAudioInputDefaults) {
        AudioInputEntry& e = s->audio_inputs[d.entry];
        e.input_type = d.type;
        for (int i = 0; i < 3; ++i)
            e.gains[i] = d.gains[i];
    }
    // 0x07FF sets the low eleven bits, 0 to 10.
    s->audio_mix_mask = 0x07FF;
    s->audio_source_select[0] = 4;
    s->audio_source_select[1] = 5;
    std::memset(s->audio_mute, 0, sizeof s->audio_mute);
    std::memset(s->audio_volume, 100, sizeof s->audio_volume);
}

void settings_defaults() {
    UserSetting* s = settings_get();
    // Wipes the whole record, so the id and end marker have to be written after it.
    std::memset(s, 0, sizeof *s);

    s->id = kUserSettingId;
    s->end_marker = kUserSettingEndMarker;
    std::printf("Reset User Setting\r");

    s->encode[0] = kProgrammeEncode;
    for (int ch = 1; ch < kEncodeChannels; ++ch)
        s->encode[ch] = kInputEncode;

    std::memset(s->custom_key_actions, 0, sizeof s->custom_key_actions);

    for (int input = 0; input < kVideoInputs; ++input) {
        input_format_slot_fill(input, kDefaultFormat);
        s->input_port_types[input] = 0;
    }
    output_defaults();

    for (int slot = 0; slot < kViewLayers; ++slot) {
        // Slot n shows input n. The slot copies the input's width and height, which is why the
        // loop over the inputs runs before this one.
        view_layer_defaults(slot, slot);
        // view_layer_defaults leaves these two fields alone, so they are set here.
        s->pgm_view.layers[slot].carried_26 = 0;
        s->pgm_view.layers[slot].carried_28 = 50;
    }

    std::memcpy(s->input_port_types, kPortTypes, sizeof kPortTypes);

    output_windows_reset();

    program_view_defaults(s->pgm_view);
    std::memset(s->layer_flags, 0, sizeof s->layer_flags);
    s->test_pattern = 0;
    std::memset(s->test_pattern_extra, 0, sizeof s->test_pattern_extra);
    s->auto_save_interval_ms = 1000;
    s->transition_effect = 1;
    s->byte_404 = 50;
    s->safe_source = 1;

    s->custom_format = {3840, 2160, 50, 0};
    s->word_904 = 0;
    s->input_format_ref = kFormatDefaultInputRef;
    std::memset(s->unused_1416, 0, sizeof s->unused_1416);

    // Copied only after the layer loop and program_view_defaults, so the preset view starts
    // identical to the program view.
    s->pst_view = s->pgm_view;

    output_scaler_defaults(s);
    s->test_pattern_reported = 0;
    s->stream_bitrate_choice = 3;
    s->stream_display_mode = 1;

    audio_defaults();

    // The working copy holds its own bytes; without this it would keep the view from before the
    // reset.
    view_working_copy_reload();

    // Passing 0 clears the clock flag, but time_sync_on still becomes 1.
    clock_fields_default_with_flag(0);
}

void user_pref_defaults() {
    UserPref* p = user_pref_record();
    std::memset(p, 0, sizeof *p);
    p->id = kUserPrefId;
    p->word_4 = 43;
    p->word_8 = 580;
    p->dhcp = 0;
    const uint8_t ip[4] = {192, 168, 5, 100};
    const uint8_t gateway[4] = {192, 168, 5, 254};
    const uint8_t netmask[4] = {255, 255, 255, 0};
    std::memcpy(p->ip, ip, 4);
    std::memcpy(p->gateway, gateway, 4);
    std::memcpy(p->netmask, netmask, 4);
    p->language = 0;
    p->fan_auto = 1;
    p->fan_speed = 50;
    p->time_zone = 12;  // zone index 12 is UTC (index - 12 hours)
}

void pgm_view_layer_slot_reset(int slot) {
    if (slot < 0 || slot >= kViewLayers) return;
    LayerState& layer = settings_get()->pgm_view.layers[slot];
    layer.carried_26 = 0;
    layer.carried_28 = 50;
}

// Shares its name with the helper above that takes a UserSetting; this one zeroes the whole block
// and leaves the doubled output size out.
void output_scaler_defaults() {
    OutputScalerBlock& scaler = settings_get()->scaler;
    scaler = OutputScalerBlock{};
    scaler.word_0 = 100;
    scaler.word_22 = 1000;
}

void clock_fields_default() {
    UserSetting* s = settings_get();
    s->clock_second = 0;
    s->clock_minute = 0;
    s->clock_hour = 0;
    s->clock_day = 1;
    s->byte_1410 = 4;
    s->clock_month = 1;
    s->clock_year = 2026;
}

void clock_fields_default_with_flag(int flag) {
    clock_fields_default();
    UserSetting* s = settings_get();
    s->clock_flag = static_cast<uint8_t>(flag);
    s->time_sync_on = 1;
}
