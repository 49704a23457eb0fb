// Video format ids: the constant table of 124 timings, names, look-ups by id, the search by size
// and rate, the custom reduced-blanking format and the filling of format slots.
//
// Ids: 0-123 table rows; 124 the custom output format; 125 "INPUT FORMAT", the id held in
// UserSetting byte 1404; 126 undefined (a search that finds nothing); 127 no input; 128-255
// unknown. Ids 126 and above look up as 1024 by 768 at 60 Hz.
#pragma once

#include <cstdint>
#include <string>

constexpr int kFormatRows = 124;
constexpr int kFormatCustom = 124;
constexpr int kFormatInput = 125;
constexpr int kFormatUndefined = 126;
constexpr int kFormatNoInput = 127;
constexpr int kFormatDefaultInputRef = 10;

#pragma pack(push, 1)
struct VideoFormatRow {
    uint32_t size_index;
    uint16_t htotal;
    uint16_t vtotal;
    uint16_t hstart;  // sync plus back porch
    uint16_t vstart;
    uint8_t rate;  // whole hertz
    uint8_t hsync;
    uint8_t vsync;
    uint8_t polarity;  // bit 0 horizontal, bit 1 vertical
    uint32_t clock;    // 0: htotal x vtotal x rate
};
#pragma pack(pop)
static_assert(sizeof(VideoFormatRow) == 20);

constexpr int kFormatSizes = 44;
// height << 16 | width, by size index.
extern const uint32_t kFormatSizeTable[kFormatSizes];
extern const VideoFormatRow kFormatTable[kFormatRows];
extern const char* const kFormatNames[kFormatRows];

// The reduced-blanking timing of the custom format (not stored in a file).
struct CustomTiming {
    uint8_t polarity;
    uint16_t htotal;
    uint16_t vtotal;
    uint16_t hstart;
    uint16_t vstart;
    uint16_t width;
    uint16_t height;
    uint16_t hsync;
    uint16_t vsync;
};
CustomTiming* custom_timing_get();

// Replaces 125 by the id in UserSetting byte 1404. A stored 125 there would point at itself;
// it is read as the default 10 instead.
int video_format_resolve(int id);

// The name; for 124 a text in a static buffer that the next call overwrites.
const char* video_format_name(int id);
// Reads a custom format name: only the text video_format_name(124) would give for some size and
// rate ("1280x720x30 CUSTOM": numbers without sign or leading zero, one space, the word). False
// for anything else ("1280x720x30CUSTOM", " 1280x720x30 CUSTOM", "01280x720x30 CUSTOM").
bool video_format_custom_name_read(const std::string& text, int* width, int* height, int* rate);
uint32_t video_format_size(int id);
int video_format_width(int id);
int video_format_height(int id);
// The height, halved for the interlaced ids.
int video_format_field_height(int id);
int video_format_htotal(int id);
int video_format_vtotal(int id);
int video_format_hstart(int id);
int video_format_vstart(int id);
int video_format_hsync(int id);
int video_format_vsync(int id);
int video_format_hsync_polarity(int id);
int video_format_vsync_polarity(int id);
int video_format_rate(int id);
bool video_format_is_interlaced(int id);

// The lowest id of exactly this size whose rate differs by at most 1; 126 when none.
int video_format_find(int width, int height, int rate);

// Fills the custom timing record and the custom width, height and rate words of UserSetting and
// answers 1. Sizes or rates outside what a timing can be formed from (zero, negative, beyond the
// 16-bit timing fields or the limits below) are refused: 0, and nothing changes.
constexpr int kCustomMaxWidth = 8192;
constexpr int kCustomMaxHeight = 8192;
constexpr int kCustomMaxRate = 240;
int custom_format_compute(int width, int height, int rate);
// The timing custom_format_compute would form, into *timing, without storing it; false (and
// *timing unchanged) where it refuses.
bool custom_timing_compute(int width, int height, int rate, CustomTiming* timing);
// Why custom_timing_compute refuses this size and rate, naming the limit that applies: the timing
// keeps 460 us of vertical blanking in at least 3 lines, so each rate has a least height ("at 25
// pictures/s the height must be at least 174 ..."). Empty when a timing can be formed.
std::string custom_format_problem(int width, int height, int rate);

uint32_t custom_format_width_get();
uint32_t custom_format_height_get();
uint32_t custom_format_rate_get();
void custom_format_width_set(uint32_t width);
void custom_format_height_set(uint32_t height);
void custom_format_rate_set(uint32_t rate);

// Fill the InputFormatSlot of input 0-5 or the OutputTimingSlot of output 0-3 from a format id;
// other indexes change nothing.
void input_format_slot_fill(int input, int id);
void output_timing_slot_fill(int output, int id);

// The frame rate of the current output format (UserSetting byte 156).
int settings_output_rate();
