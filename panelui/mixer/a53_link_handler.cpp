/*
 * Dispatches frames from the mixer by command number and copies what they report into the
 * settings, the view records or the user preferences. Commands 224, 225 and 241 may announce a
 * payload, which is read from the port at once into one shared buffer; the others carry their
 * values in the frame's d bytes. Payloads of 241 must pass a checksum and are decoded here, while
 * those of 225 go to parsers registered from outside. The length of the last 241 answer and of the
 * EDID stay in file state for the getters at the end.
 */
#include "panelui/mixer/a53_link_handler.h"

#include <cstdio>
#include <cstring>

#include "panelui/mixer/board_status_link.h"
#include "panelui/mixer/input_senders.h"
#include "panelui/mixer/stored_views.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/user_setting.h"

namespace {

// Shared by all payload commands. A 224 or 225 payload overwrites it without changing
// g_answer_length, so the bytes of a 241 answer have to be taken before another payload is read.
uint8_t g_buffer[kMixerAnswerBufferSize];
uint32_t g_answer_length = 0;
// Changed only by 241 answers with d0 12 and by the reset, so other answers in between leave it
// alone.
uint32_t g_edid_length = 0;
EngineReplyParsers g_parsers;

constexpr int kViewSlots = 16;
constexpr int kTransitionEffects = 15;
constexpr int kAfvInputs = 7;

// Low byte first: 0x34, 0x12 gives 0x1234. Reading byte by byte also works at odd offsets, which
// the chroma block has.
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// d2 is the low byte: d2 = 32 and d3 = 1 announce 288 bytes.
size_t payload_length(const LinkFrame& f) {
    return static_cast<size_t>(f.d2) + 256u * f.d3;
}

// Reads the payload that follows a frame into the buffer. 0 when the frame announces none, a
// length outside 1..1023 (its bytes are then left to the parser as noise) or a short read.
size_t payload_read(LinkPort& port, const LinkFrame& f) {
    if (f.d2 == 0xFF && f.d3 == 0xFF) return 0;
    const size_t length = payload_length(f);
    if (length < 1 || length > kMixerPayloadMax) return 0;
    const size_t got = link_read_bytes(port, g_buffer, length, kMixerPayloadWaitMs);
    return got == length ? length : 0;
}

// The last byte must equal the low 8 bits of the sum of those before it: 0x80, 0x90 add up to
// 0x110, so the closing byte is 0x10. The length must be at least 1, or the last index would wrap
// round.
bool payload_sum_ok(const uint8_t* data, size_t length) {
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < length; ++i)
        sum += data[i];
    return static_cast<uint8_t>(sum) == data[length - 1];
}

// Reads 21 bytes, so callers compare the length with kLayerStateBlock first and admit only layers
// 0 and 1. Positions are signed, so 0xFF, 0xFF is -1, while widths and heights are unsigned. The
// two alpha values belong to the view, not to the layer.
void layer_state_apply(ViewSave& view, int layer, const uint8_t* d) {
    LayerState& s = view.layers[layer];
    s.crop_x = static_cast<int16_t>(le16(d + 0));
    s.crop_y = static_cast<int16_t>(le16(d + 2));
    s.crop_width = le16(d + 4);
    s.crop_height = le16(d + 6);
    s.scale_x = static_cast<int16_t>(le16(d + 8));
    s.scale_y = static_cast<int16_t>(le16(d + 10));
    s.scale_width = le16(d + 12);
    s.scale_height = le16(d + 14);
    s.freeze = d[16];
    s.hflip = d[17];
    s.source = d[18];
    view.layer_alpha[layer] = d[19];
    view.layer_alpha_pos[layer] = d[20];
}

// The answer is grouped by value, not by input: four status bytes, four format ids, four widths,
// four heights, four rates. Group 1 covers inputs 4 to 7; for input 6, k is 2, so its width is at
// offset 12 and its height at 20.
void input_formats_apply(int group, const uint8_t* d, size_t n) {
    UserSetting* s = settings_get();
    for (int k = 0; k < 4; ++k) {
        const int input = 4 * group + k;
        if (input >= kVideoInputs) break;
        InputFormatSlot& slot = s->inputs[input];
        // Copied before the slot is overwritten, so that inputFormatChange is called only when a
        // compared value differs. The statuses b, c and d are stored without causing a call.
        const InputFormatSlot before = slot;
        slot.format_id = d[4 + k];
        slot.status_a = d[k];
        slot.width = le16(d + 8 + 2 * k);
        slot.height = le16(d + 16 + 2 * k);
        slot.rate = d[24 + k];
        // Longer answers add further groups of four status bytes; a shorter one leaves the stored
        // values as they were.
        if (n >= 32) slot.status_b = d[28 + k];
        if (n >= 36) slot.status_c = d[32 + k];
        if (n >= 40) slot.status_d = d[36 + k];
        if (slot.format_id != before.format_id || slot.status_a != before.status_a ||
            slot.width != before.width || slot.height != before.height || slot.rate != before.rate)
            inputFormatChange(input);
    }
}

void serial_apply(const uint8_t* d, size_t n) {
    devInfo* info = dev_info_get();
    // A longer answer is cut to the size of the serial field.
    const size_t count = n < static_cast<size_t>(kSerialLength) ? n : kSerialLength;
    std::memcpy(info->serial, d, count);
    info->serial_end = 0;
}

// Reads 17 bytes, which the caller has to make sure of.
void chroma_apply(const uint8_t* d) {
    ChromaKeyBlock& c = settings_get()->chroma_key;
    c.on = d[0];
    std::memcpy(c.reference_rgb, d + 1, 3);
    c.picker_x = le16(d + 4);
    c.picker_y = le16(d + 6);
    std::memcpy(c.picker_rgb, d + 8, 3);
    c.edge_smoothing = le16(d + 11);
    c.range = le16(d + 13);
    c.spill = le16(d + 15);
    std::printf("\r\nread chroma key on off =%d\r\n", c.on);
    std::printf("picker pos x=%d, y=%d\r\n", c.picker_x, c.picker_y);
    std::printf("refer red =%d,green =%d,blue =%d\r\n", c.reference_rgb[0], c.reference_rgb[1],
                c.reference_rgb[2]);
    std::printf("pikcer red =%d,green =%d,blue =%d\r\n", c.picker_rgb[0], c.picker_rgb[1],
                c.picker_rgb[2]);
    std::printf("edgeSmooth =%d,range=%d,spill =%d\r\n", c.edge_smoothing, c.range, c.spill);
}

void answer_241(LinkPort& port, const LinkFrame& f) {
    // Cleared before the read, so after a failed read, a wrong sum or a one-byte reply the getter
    // reports 0 and not the length of an earlier answer.
    g_answer_length = 0;
    const size_t length = payload_read(port, f);
    if (length == 0) return;
    // One byte has no room for data plus a checksum, so it is taken as a bare code. Only a zero
    // for d0 12 has an effect: it clears the EDID length.
    if (length == 1) {
        if (g_buffer[0] != 0) return;
        if (f.d0 == 12) g_edid_length = 0;
        return;
    }
    if (!payload_sum_ok(g_buffer, length)) return;
    const size_t n = length - 1;
    // Set before d0 is looked at, so an answer not decoded below can still be fetched through the
    // getters. The checksum byte is not counted.
    g_answer_length = static_cast<uint32_t>(n);
    const uint8_t* d = g_buffer;
    switch (f.d0) {
        case 12:
            // Counts whole 128-byte blocks, two at most: n = 200 gives 128, n = 300 gives 256 and
            // n = 100 gives 0.
            g_edid_length = n >= 256 ? 256 : n >= 128 ? 128 : 0;
            break;
        case 0:
            // The same block goes to two places: d0 0 fills the working copy of the view, d0 6 the
            // view held in the settings. A block that is too short changes neither.
            if (f.d1 <= 1 && n >= kLayerStateBlock)
                layer_state_apply(*view_working_copy_get(), f.d1, d);
            break;
        case 6:
            if (f.d1 <= 1 && n >= kLayerStateBlock)
                layer_state_apply(*settings_view_get(), f.d1, d);
            break;
        case 10:
            if (f.d1 <= 1 && n >= kInputFormatBlock) input_formats_apply(f.d1, d, n);
            break;
        case 68:
            serial_apply(d, n);
            break;
        case 180:
            if (f.d1 <= 1 && n >= kChromaKeyBlockSize) chroma_apply(d);
            break;
        default:
            break;
    }
}

// Every 225 frame's payload is read, whatever its sub, so its bytes never reach the frame parser;
// only the known replies go on to a parser.
void answer_225(LinkPort& port, const LinkFrame& f) {
    const size_t length = payload_read(port, f);
    if (length == 0) return;
    // Stays null for an unknown pair of d0 and d1 or when no parser is registered; the payload has
    // then been read but is dropped. A parser gets a pointer into the shared buffer and must go by
    // the length, as the closing byte is not checked.
    EngineReplyParser parser = nullptr;
    if (f.d0 == 1 && f.d1 == 0) parser = g_parsers.video_cfg;
    if (f.d0 == 1 && f.d1 == 1) parser = g_parsers.push_state;
    if (f.d0 == 4 && f.d1 == 0) parser = g_parsers.ndi_state;
    if (f.d0 == 8 && f.d1 == 0) parser = g_parsers.record_state;
    if (f.d0 == 8 && f.d1 == 85) parser = g_parsers.record_success;
    // The text ends in one closing byte that is not part of it.
    if (parser) parser(reinterpret_cast<const char*>(g_buffer), length - 1);
}

void answer_104(const LinkFrame& f) {
    UserSetting* s = settings_get();
    switch (f.d0) {
        case 24:
        case 25:
            // An index of 16 or more is dropped, which keeps current_view within the slots.
            if (f.d1 >= kViewSlots) return;
            s->current_view = f.d1;
            std::printf(
                f.d0 == 24 ? "pemo write view now at = %d\n" : "pemo read view now at = %d\n",
                f.d1);
            break;
        case 27:
            // With d1 0 the flag is for the view current at this moment, so an earlier 24 or 25
            // frame decides which one it reaches. With d1 1 the frame names the view itself in d2.
            if (f.d1 == 0) view_empty_flag_set(s->current_view, f.d3 != 0);
            if (f.d1 == 1) view_empty_flag_set(f.d2, f.d3 != 0);
            std::printf("pemo view dat2:%d , dat3:%d empty :%d\n", f.d1, f.d2, f.d3);
            break;
        case 42:
        case 43:
            user_pref_record()->fan_auto = f.d1;
            user_pref_record()->fan_speed = f.d2;
            break;
        default:
            break;
    }
}

void answer_116(const LinkFrame& f) {
    UserSetting* s = settings_get();
    // Low byte in d2: 0x80 and 0x07 give 1920.
    const uint16_t value = static_cast<uint16_t>(f.d2 | f.d3 << 8);
    if (f.d0 == 1 && f.d2 != s->outputs[0].format_id) {
        // The held format is what the engine was sent and what the pages and the remote show; a
        // mixer that runs another (one started afresh, say) is told it again rather than followed
        // half-way. Sent from the main loop, not from inside the link's parsing.
        std::printf("mixer reports output format %d, holds %d: told it again\n", f.d2,
                    s->outputs[0].format_id);
        soft_timer_start(output_format_tell_mixer, 0);
    }
    if (f.d0 != 23) return;
    // Each frame brings one part of the custom format, so until all three have arrived the record
    // can hold a mix of old and new values.
    switch (f.d1) {
        case 0:
            s->custom_format.width = value;
            std::printf("read custom format hactive  = %d\n", value);
            break;
        case 1:
            s->custom_format.height = value;
            std::printf("read custom format vactive  = %d\n", value);
            break;
        case 2:
            s->custom_format.rate = value;
            std::printf("read custom format frequency  = %d\n", value);
            break;
        default:
            break;
    }
}

void answer_129(const LinkFrame& f) {
    UserSetting* s = settings_get();
    switch (f.d0) {
        case 16:
        case 17:
            if (f.d1 < kAudioChannels) s->audio_volume[f.d1] = f.d2;
            break;
        case 20:
        case 21:
            // Both values of d1 write the same mask, so the later frame wins.
            if (f.d1 <= 1) s->audio_mix_mask = static_cast<uint16_t>(f.d2 | f.d3 << 8);
            break;
        case 22:
            if (f.d1 < kAfvInputs) s->audio_inputs[f.d1].follow_video = f.d2;
            break;
        case 23:
            // This reply always concerns input 2; d1 is not looked at.
            s->audio_inputs[2].follow_video = f.d2;
            break;
        default:
            break;
    }
}

void answer_146(const LinkFrame& f) {
    ViewSave* v = view_working_copy_get();
    // An even d0 answers a write and an odd one a read, for example 16 and 17 for the logo's x.
    // Both store the value; the difference only selects the printed text.
    const bool write = f.d0 % 2 == 0;
    // The position starts at d1, one byte earlier than the 16-bit values of 116 and 129.
    const uint16_t xy = static_cast<uint16_t>(f.d1 | f.d2 << 8);
    switch (f.d0) {
        case 0:
        case 1:
            v->logo_index = f.d1;
            std::printf(write ? "pemo write LOGO_SET  : %d\n" : "pemo READ LOGO_SET  : %d\n", f.d1);
            break;
        case 3:
            std::printf("pemo write LOGO_FILE_EXIST  : %d\n", f.d2);
            break;
        case 6:
        case 7:
            v->logo_on = f.d1;
            std::printf(write ? "pemo write LOGO_ONOFF  : %d\n" : "pemo READ LOGO_ONOFF  : %d\n",
                        f.d1);
            break;
        case 16:
        case 17:
            v->logo_x = xy;
            std::printf(write ? "pemo write LOGO_X  : %d\n" : "pemo READ LOGO_X  : %d\n", xy);
            break;
        case 18:
        case 19:
            v->logo_y = xy;
            std::printf(write ? "pemo write LOGO_Y  : %d\n" : "pemo READ LOGO_Y  : %d\n", xy);
            break;
        case 32:
        case 33:
            v->still_index = f.d1;
            std::printf(write ? "pemo write STILL_SET  : %d\n" : "pemo READ STILL_SET  : %d\n",
                        f.d1);
            break;
        case 35:
            std::printf("pemo write STill_FILE_EXIST  : %d\n", f.d2);
            break;
        case 38:
        case 39:
            v->still_on = f.d1;
            std::printf(write ? "pemo write STILL_ONOFF  : %d\n" : "pemo READ STILL_ONOFF  : %d\n",
                        f.d1);
            break;
        default:
            break;
    }
}

void answer_147(const LinkFrame& f) {
    ViewSave* v = view_working_copy_get();
    const bool write = f.d0 % 2 == 0;
    switch (f.d0) {
        case 0:
        case 1:
            // Stored in the working copy of the view, so the saved settings view is not touched
            // from here.
            v->background_index = f.d1;
            std::printf(write ? "pemo write BG_SET  : %d\n" : "pemo READ BG_SET  : %d\n", f.d1);
            break;
        case 3:
            std::printf("pemo write BG_FILE_EXIST  : %d\n", f.d2);
            break;
        case 6:
        case 7:
            v->background_on = f.d1;
            std::printf(write ? "pemo write BG_ONOFF  : %d\n" : "pemo READ BG_ONOFF  : %d\n", f.d1);
            break;
        default:
            break;
    }
}

}  // namespace

// The port is used only by the commands with a payload. Those have to be read within this call, or
// their bytes would be taken for frames.
void a53_link_handler(LinkPort& port, LinkFrame& f) {
    UserSetting* s = settings_get();
    switch (f.cmd) {
        case 104:
            answer_104(f);
            break;
        case 113:
            if (f.d0 == 16) std::printf("rec write ch[%d]= %d, format= %d\n", f.d1, f.d2, f.d3);
            if (f.d0 == 16 || f.d0 == 17)
                std::printf("rec read ch[%d]= %d, format= %d\n", f.d1, f.d2, f.d3);
            break;
        case 116:
            answer_116(f);
            break;
        case 119:
            if ((f.d0 == 74 || f.d0 == 75) && f.d1 < kVideoInputs) {
                s->input_port_types[f.d1] = f.d2;
                // The array index counts from 0, the printed number from 1.
                std::printf(f.d0 == 74 ? "pemo write HDMI %d now at = %d\n"
                                       : "pemo read HDMI %d now at = %d\n",
                            f.d1 + 1, f.d2);
            }
            break;
        case 120:
            if ((f.d0 == 6 || f.d0 == 7) && f.d1 < kTransitionEffects) s->transition_effect = f.d1;
            break;
        case 125:
            if (f.d0 == 0 || f.d0 == 1) s->test_pattern_reported = f.d2;
            break;
        case 129:
            answer_129(f);
            break;
        case 146:
            answer_146(f);
            break;
        case 147:
            answer_147(f);
            break;
        case 224:
            // The content is not used; reading it just takes the bytes off the port.
            payload_read(port, f);
            break;
        case 225:
            answer_225(port, f);
            break;
        case 241:
            answer_241(port, f);
            break;
        default:
            break;
    }
}

uint32_t link_answer_length() {
    return g_answer_length;
}

// Only the first link_answer_length() bytes belong to the answer. The pointer stays the same, but
// the content changes with the next payload.
const uint8_t* link_answer_buffer() {
    return g_buffer;
}

uint32_t link_edid_length() {
    return g_edid_length;
}

void a53_engine_reply_parsers_set(const EngineReplyParsers& parsers) {
    // Replaces the whole set, so a caller that wants to change one parser has to start from the
    // current ones.
    g_parsers = parsers;
}

const EngineReplyParsers& a53_engine_reply_parsers() {
    return g_parsers;
}

// The registered parsers are kept; only the answer bytes and both lengths are cleared.
void a53_answer_state_reset() {
    std::memset(g_buffer, 0, sizeof g_buffer);
    g_answer_length = 0;
    g_edid_length = 0;
}
