// Byte layouts of the control program's settings records.
//
// These records are stored on the SD card as raw images and exchanged with the mixer peer, so
// every layout here is a file format: packed, little-endian, checked field by field at compile
// time. Fields the program carries without interpreting are named by their offset.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "settings records are little-endian images of memory");

// Stored little-endian, so a dump of a file shows 0x20260896 as the bytes 96 08 26 20.
constexpr uint32_t kUserSettingId = 0x20260896u;
constexpr uint32_t kUserSettingEndMarker = 0x123456u;
constexpr uint32_t kUserPrefId = 0x45A27648u;
constexpr uint32_t kDevInfoId = 0x4BCD8078u;
constexpr uint32_t kDevInfoVersion = 0x4105u;
constexpr uint32_t kViewFileMarker = 0x23345678u;

// These counts size arrays inside the records, so raising one moves every field behind its arrays.
// A seventh video input would add 26 bytes to UserSetting: a flag, a 24-byte format slot and a
// port type.
constexpr int kVideoInputs = 6;
constexpr int kOutputs = 4;
constexpr int kViewLayers = 4;
constexpr int kAudioInputs = 11;
constexpr int kAudioChannels = 13;
// The programme plus the six video inputs, so it has to grow together with kVideoInputs.
constexpr int kEncodeChannels = 7;
constexpr int kCustomKeys = 10;
constexpr int kAudioInputTypes = 5;
constexpr int kSerialLength = 20;

#pragma pack(push, 1)

// One mixer layer of a view.
struct LayerState {
    uint8_t source;  // input 0-5
    uint8_t carried_1;
    uint16_t source_width;
    uint16_t source_height;
    uint8_t freeze;
    uint8_t hflip;
    uint8_t carried_8[2];
    // Positions are signed and sizes are not: storing -1 in crop_width would read back as 65535.
    int16_t crop_x;  // input pixels
    int16_t crop_y;
    uint16_t crop_width;
    uint16_t crop_height;
    // The crop is stretched onto this window, so the two sizes give the scale: a crop 1920 wide
    // with scale_width 960 is shown at half width.
    int16_t scale_x;  // window on the output, output pixels
    int16_t scale_y;
    uint16_t scale_width;
    uint16_t scale_height;
    uint8_t carried_26;
    uint8_t carried_27;
    uint16_t carried_28;
    uint8_t carried_30[4];
};

// One mixer view: stored views, the view blocks of UserSetting and the working copy.
struct ViewSave {
    uint8_t header[16];
    LayerState layers[kViewLayers];  // 0 main, 1 picture-in-picture; 2 and 3 carried
    // Both alpha arrays use the same index as layers. The 16-byte header and four 34-byte layers
    // put this one at 16 + 136 = 152.
    uint8_t layer_alpha_pos[kViewLayers];
    uint8_t layer_alpha[kViewLayers];  // 0 = layer off; the program writes 255 for on
    uint8_t carried_160[2];
    uint16_t word_162;
    uint16_t word_164;
    uint16_t word_166;
    uint16_t word_168;
    uint8_t carried_170[22];
    uint16_t words_192[11];
    uint8_t logo_on;
    uint8_t logo_index;
    uint16_t logo_x;
    uint16_t logo_y;
    uint8_t still_on;
    uint8_t still_index;
    uint8_t carried_222[4];
    uint8_t background_on;
    uint8_t background_index;
    uint8_t carried_228[4];
    uint8_t pip_on;
    uint8_t pip_mode;  // 0-9 layout modes, 10 = none matches
    uint8_t carried_234[2];
    // The last four bytes of the 240, so a view file that was cut short lacks it.
    uint32_t marker;  // kViewFileMarker in a stored view file
};
using ViewWorkingCopy = ViewSave;

// Format of one video input as set from a format id or reported by the mixer.
struct InputFormatSlot {
    uint8_t format_id;  // 127 no input, 124 custom
    uint8_t polarity;   // bit 0 horizontal, bit 1 vertical
    uint16_t htotal;
    uint16_t vtotal;
    uint16_t hstart;
    uint16_t vstart;
    uint16_t width;
    uint16_t height;
    uint16_t hsync;
    uint16_t vsync;
    // The status letters do not follow the byte order: c is at 18, d at 21, a at 22 and b at 23.
    // Sorting them would change what saved files mean.
    uint8_t status_c;
    uint8_t byte_19;
    uint8_t rate;
    uint8_t status_d;
    uint8_t status_a;
    uint8_t status_b;
};

// Timing of one output.
struct OutputTimingSlot {
    // The first 18 bytes match InputFormatSlot field by field. From byte 18 on the two differ, and
    // they are 40 and 24 bytes long, so a raw copy between them holds only up to vsync.
    uint8_t format_id;
    uint8_t polarity;
    uint16_t htotal;
    uint16_t vtotal;
    uint16_t hstart;
    uint16_t vstart;
    uint16_t width;
    uint16_t height;
    uint16_t hsync;
    uint16_t vsync;
    uint8_t byte_18;
    uint8_t unused_19[5];
    uint32_t transition_ms;  // only output 0's is used
    uint8_t tail_28[8];
    uint8_t valid;
    uint8_t unused_37[3];
};

struct OutputAdjustEntry {
    uint8_t changed;
    uint8_t byte_1;
    uint8_t unused_2[10];
    uint8_t values[3];
    uint8_t unused_15;
};

// The order is x, width, y, height. An initializer that lists x, y, width, height would compile
// and swap width with y.
struct OutputWindow {
    uint8_t flag;
    uint8_t unused_1[3];
    uint32_t x;
    uint32_t width;
    uint32_t y;
    uint32_t height;
};

// Nothing reads this block; it is kept for the file layout.
struct OutputScalerBlock {
    uint16_t word_0;
    uint16_t word_2;
    uint32_t word_4;
    uint32_t word_8;
    uint32_t word_12;
    uint8_t bytes_16[6];
    uint16_t word_22;
    uint8_t bytes_24[4];
};

// One input keeps a separate gain for every input type, and input_type selects among them: type 2
// goes with gains[2], at offset 12 + 2 * 4 = 20. A value above 4 would index past the array, so it
// has to be in range before use.
struct AudioInputEntry {
    uint8_t follow_video;
    uint8_t unused_1[3];
    uint32_t level;
    uint8_t input_type;  // 0-4
    uint8_t unused_9[3];
    uint32_t gains[kAudioInputTypes];  // indexed by input type
};

// Full 32-bit words, while the timing slots hold width and height in 16 bits and an input's rate
// in 8. A value copied there is cut to fit: a rate of 300 would become 44.
struct CustomFormatWords {
    uint32_t width;
    uint32_t height;
    uint32_t rate;
    uint32_t format_class;  // 1 and 2 select two format groups
};

struct ChromaKeyBlock {
    uint8_t on;
    uint8_t reference_rgb[3];
    uint8_t picker_rgb[3];
    uint8_t carried_7;
    uint16_t picker_x;
    uint16_t picker_y;
    uint16_t edge_smoothing;
    uint16_t range;
    uint16_t spill;
};

// Channel 0 is the programme, 1-6 the video inputs.
struct EncodeChannelConfig {
    uint32_t enabled;
    uint32_t format_id;
    uint32_t bitrate_choice;  // 0-5
    uint16_t width;
    uint16_t height;
    uint8_t rate;
    // Rounds 17 bytes up to 20, which keeps the 32-bit fields of each channel on multiples of
    // four: channel 3 starts at 1464 + 3 * 20 = 1524 in UserSetting.
    uint8_t unused_17[3];
};

// The whole device state (save0.sav).
struct UserSetting {
    uint32_t id;
    uint8_t input_flags[kVideoInputs];
    InputFormatSlot inputs[kVideoInputs];
    // The six slots end at 10 + 6 * 24 = 154; two bytes more put the outputs, which hold 32-bit
    // fields, at 156, a multiple of four.
    uint8_t unused_154[2];
    OutputTimingSlot outputs[kOutputs];  // outputs[0].format_id is the output format
    OutputAdjustEntry output_adjust[kOutputs];
    uint8_t layer_flags[kViewLayers];
    uint8_t test_pattern;
    uint8_t test_pattern_extra[3];
    uint8_t unused_388[8];
    uint8_t current_view;
    uint8_t unused_397[3];
    // Sixteen bits allow at most 65535 ms, a little over a minute.
    uint16_t auto_save_interval_ms;  // 0 switches the auto-save off
    uint8_t transition_effect;
    uint8_t unused_403;
    uint8_t byte_404;
    uint8_t unused_405[3];
    OutputWindow output_windows[kOutputs];
    OutputScalerBlock scaler;
    uint8_t edit_layer;
    uint8_t unused_517[3];
    AudioInputEntry audio_inputs[kAudioInputs];
    uint8_t audio_source_select[2];
    // Mute and volume have 13 entries and audio_inputs only 11, so channels 11 and 12 are valid
    // here but past the end there.
    uint8_t audio_mute[kAudioChannels];
    uint8_t audio_volume[kAudioChannels];
    uint16_t audio_mix_mask;
    uint8_t unused_902[2];
    uint32_t word_904;
    CustomFormatWords custom_format;
    // Both views are embedded in the same 240-byte form as a view file, so they can be assigned
    // whole. A byte added to ViewSave would move pgm_view by one and everything after it by two.
    ViewSave pst_view;
    ViewSave pgm_view;
    uint8_t input_format_ref;  // the id that format id 125 stands for
    uint8_t unused_1405;
    uint8_t clock_second;
    uint8_t clock_minute;
    uint8_t clock_hour;
    uint8_t clock_day;
    // Sits between day and month, so the clock fields are not one unbroken run and need copying
    // one by one.
    uint8_t byte_1410;
    uint8_t clock_month;
    uint16_t clock_year;
    uint8_t clock_flag;
    uint8_t time_sync_on;
    uint8_t unused_1416[34];
    uint8_t fan_touched;
    uint8_t unused_1451;
    uint8_t input_port_types[kVideoInputs];
    uint8_t test_pattern_reported;
    uint8_t stream_bitrate_choice;
    uint8_t stream_display_mode;  // 1 horizontal, 0 vertical
    uint8_t unused_1461[3];
    EncodeChannelConfig encode[kEncodeChannels];
    ChromaKeyBlock chroma_key;
    uint8_t unused_1622[10];
    uint32_t custom_key_actions[kCustomKeys];
    uint8_t unused_1672[4];
    uint8_t safe_source;
    uint8_t unused_1677[3];
    // Closes the record at 1680 as id opens it: a file cut short or written with another layout
    // can have the right id and still lack this.
    uint32_t end_marker;
};

// Network, language, fan and time zone (UserPref.sav).
struct UserPref {
    uint32_t id;
    uint32_t word_4;
    uint32_t word_8;
    uint8_t dhcp;
    // The four addresses start at 13, 17, 21 and 25, all unaligned for a 32-bit word; copy them as
    // bytes instead of through a uint32_t pointer.
    uint8_t ip[4];
    uint8_t gateway[4];
    uint8_t netmask[4];
    uint8_t name_server[4];
    uint8_t unused_29[11];
    // Only bit 0 counts, so mask with 1 before comparing: 2 still means English and 3 Chinese.
    uint8_t language;  // bit 0: 0 English, 1 Chinese
    uint8_t fan_auto;
    uint8_t fan_speed;
    uint8_t unused_43;
    int32_t time_zone;
};

// Serial number and layout version (devInfo_0.sav).
struct devInfo {
    uint32_t id;
    uint32_t word_4;
    uint8_t byte_8;
    uint8_t unused_9[3];
    uint32_t version;
    // A serial of 20 characters leaves no zero here, so string functions would run on into
    // serial_end. Bound reads by kSerialLength.
    char serial[kSerialLength];  // not terminated inside the 20
    uint8_t serial_end;
    uint8_t unused_37[83];
};

#pragma pack(pop)

// The checks stand for files already written: when one fails, the struct has to go back to its
// layout, not the number to the struct. sizeof catches a field added or resized, offsetof two
// fields that changed places with the total unchanged.
static_assert(sizeof(LayerState) == 34);
static_assert(offsetof(LayerState, source_width) == 2);
static_assert(offsetof(LayerState, freeze) == 6);
static_assert(offsetof(LayerState, crop_x) == 10);
static_assert(offsetof(LayerState, crop_height) == 16);
static_assert(offsetof(LayerState, scale_x) == 18);
static_assert(offsetof(LayerState, scale_height) == 24);
static_assert(offsetof(LayerState, carried_26) == 26);
static_assert(offsetof(LayerState, carried_28) == 28);
static_assert(offsetof(LayerState, carried_30) == 30);

static_assert(sizeof(ViewSave) == 240);
static_assert(offsetof(ViewSave, layers) == 16);
static_assert(offsetof(ViewSave, layer_alpha_pos) == 152);
static_assert(offsetof(ViewSave, layer_alpha) == 156);
static_assert(offsetof(ViewSave, word_162) == 162);
static_assert(offsetof(ViewSave, word_168) == 168);
static_assert(offsetof(ViewSave, words_192) == 192);
static_assert(offsetof(ViewSave, logo_on) == 214);
static_assert(offsetof(ViewSave, logo_x) == 216);
static_assert(offsetof(ViewSave, logo_y) == 218);
static_assert(offsetof(ViewSave, still_on) == 220);
static_assert(offsetof(ViewSave, still_index) == 221);
static_assert(offsetof(ViewSave, background_on) == 226);
static_assert(offsetof(ViewSave, background_index) == 227);
static_assert(offsetof(ViewSave, pip_on) == 232);
static_assert(offsetof(ViewSave, pip_mode) == 233);
static_assert(offsetof(ViewSave, marker) == 236);

static_assert(sizeof(InputFormatSlot) == 24);
static_assert(offsetof(InputFormatSlot, hstart) == 6);
static_assert(offsetof(InputFormatSlot, width) == 10);
static_assert(offsetof(InputFormatSlot, vsync) == 16);
static_assert(offsetof(InputFormatSlot, status_c) == 18);
static_assert(offsetof(InputFormatSlot, rate) == 20);
static_assert(offsetof(InputFormatSlot, status_b) == 23);

static_assert(sizeof(OutputTimingSlot) == 40);
static_assert(offsetof(OutputTimingSlot, width) == 10);
static_assert(offsetof(OutputTimingSlot, byte_18) == 18);
static_assert(offsetof(OutputTimingSlot, transition_ms) == 24);
static_assert(offsetof(OutputTimingSlot, tail_28) == 28);
static_assert(offsetof(OutputTimingSlot, valid) == 36);

static_assert(sizeof(OutputAdjustEntry) == 16);
static_assert(offsetof(OutputAdjustEntry, values) == 12);
static_assert(sizeof(OutputWindow) == 20);
static_assert(offsetof(OutputWindow, height) == 16);
static_assert(sizeof(OutputScalerBlock) == 28);
static_assert(offsetof(OutputScalerBlock, word_22) == 22);
static_assert(sizeof(AudioInputEntry) == 32);
static_assert(offsetof(AudioInputEntry, input_type) == 8);
static_assert(offsetof(AudioInputEntry, gains) == 12);
static_assert(sizeof(CustomFormatWords) == 16);
static_assert(sizeof(ChromaKeyBlock) == 18);
static_assert(offsetof(ChromaKeyBlock, picker_x) == 8);
static_assert(offsetof(ChromaKeyBlock, spill) == 16);
static_assert(sizeof(EncodeChannelConfig) == 20);
static_assert(offsetof(EncodeChannelConfig, width) == 12);
static_assert(offsetof(EncodeChannelConfig, rate) == 16);

// A nested record that grows shows here multiplied by its count: one byte more in OutputTimingSlot
// would give 1688.
static_assert(sizeof(UserSetting) == 1684);
static_assert(offsetof(UserSetting, input_flags) == 4);
static_assert(offsetof(UserSetting, inputs) == 10);
static_assert(offsetof(UserSetting, outputs) == 156);
static_assert(offsetof(UserSetting, output_adjust) == 316);
static_assert(offsetof(UserSetting, layer_flags) == 380);
static_assert(offsetof(UserSetting, test_pattern) == 384);
static_assert(offsetof(UserSetting, current_view) == 396);
static_assert(offsetof(UserSetting, auto_save_interval_ms) == 400);
static_assert(offsetof(UserSetting, transition_effect) == 402);
static_assert(offsetof(UserSetting, byte_404) == 404);
static_assert(offsetof(UserSetting, output_windows) == 408);
static_assert(offsetof(UserSetting, scaler) == 488);
static_assert(offsetof(UserSetting, edit_layer) == 516);
static_assert(offsetof(UserSetting, audio_inputs) == 520);
static_assert(offsetof(UserSetting, audio_source_select) == 872);
static_assert(offsetof(UserSetting, audio_mute) == 874);
static_assert(offsetof(UserSetting, audio_volume) == 887);
static_assert(offsetof(UserSetting, audio_mix_mask) == 900);
static_assert(offsetof(UserSetting, word_904) == 904);
static_assert(offsetof(UserSetting, custom_format) == 908);
static_assert(offsetof(UserSetting, pst_view) == 924);
static_assert(offsetof(UserSetting, pgm_view) == 1164);
static_assert(offsetof(UserSetting, input_format_ref) == 1404);
static_assert(offsetof(UserSetting, clock_second) == 1406);
static_assert(offsetof(UserSetting, clock_day) == 1409);
static_assert(offsetof(UserSetting, clock_month) == 1411);
static_assert(offsetof(UserSetting, clock_year) == 1412);
static_assert(offsetof(UserSetting, time_sync_on) == 1415);
static_assert(offsetof(UserSetting, fan_touched) == 1450);
static_assert(offsetof(UserSetting, input_port_types) == 1452);
static_assert(offsetof(UserSetting, test_pattern_reported) == 1458);
static_assert(offsetof(UserSetting, stream_bitrate_choice) == 1459);
static_assert(offsetof(UserSetting, stream_display_mode) == 1460);
static_assert(offsetof(UserSetting, encode) == 1464);
static_assert(offsetof(UserSetting, chroma_key) == 1604);
static_assert(offsetof(UserSetting, custom_key_actions) == 1632);
static_assert(offsetof(UserSetting, safe_source) == 1676);
static_assert(offsetof(UserSetting, end_marker) == 1680);

static_assert(sizeof(UserPref) == 48);
static_assert(offsetof(UserPref, dhcp) == 12);
static_assert(offsetof(UserPref, ip) == 13);
static_assert(offsetof(UserPref, gateway) == 17);
static_assert(offsetof(UserPref, netmask) == 21);
static_assert(offsetof(UserPref, name_server) == 25);
static_assert(offsetof(UserPref, language) == 40);
static_assert(offsetof(UserPref, fan_speed) == 42);
static_assert(offsetof(UserPref, time_zone) == 44);

// The serial and its end byte stop at 37, and 83 unused bytes make up the 120.
static_assert(sizeof(devInfo) == 120);
static_assert(offsetof(devInfo, version) == 12);
static_assert(offsetof(devInfo, serial) == 16);
static_assert(offsetof(devInfo, serial_end) == 36);
