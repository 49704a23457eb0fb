// Further questions about format ids: the stored input format reference, pixel clocks, searches by
// size and by measured timing, the format classes, the 180 MHz limit of a custom format, the map
// of the narrow ids onto the wide ones and a second numbering of the formats. Nothing in the
// program asks them yet. Each resolves id 125 first, like the look-ups; main thread.
#pragma once

#include <cstdint>

// UserSetting byte 1404: the format that id 125 ("INPUT FORMAT") stands for.
int input_format_ref_get();

// Pixels per second: the row's clock word, else total pixels x total lines x rate; for the custom
// format its totals x its rate; 64995840 (row 29) for ids 126 and above.
uint32_t video_format_pixel_clock(int id);

// The lowest id of exactly this size, whatever its rate; 126 when none.
int video_format_find_size(int width, int height);

// The format of a measured signal: the first row within 1 of the size, 4 Hz of the rate and 4 of
// both totals; otherwise one of the interlaced ids when the size is one of their fields (720x240,
// 720x288, 1920x540, 1440x240, 1440x288) with their totals per field; else 126.
int video_format_find_by_timing(int width, int height, int htotal, int vtotal, int rate);

// The format classes: 3840/4096 wide and the narrow 960/1024 x 2160 ids (73-107), the 7680/8192
// x 1080 ids (108-123), and both (73-123). The custom format belongs by its class word (UserSetting
// byte 920): 1, 2, or any non-zero value.
bool video_format_is_uhd_class(int id);
bool video_format_is_panorama_class(int id);
bool video_format_is_large_class(int id);

// True when the reduced-blanking timing of a custom size and rate needs at most 180 MHz (whole
// megahertz); false also for a size or rate no timing can be formed from.
bool custom_format_clock_ok(int width, int height, int rate);
constexpr uint32_t kCustomFormatMaxClockMhz = 180;

// The 3840/4096 x 2160 id with the same rate as a narrow 960/1024 x 2160 id (92-107); any other
// id, or a narrow id without a wide match (101-103), is returned unchanged.
int video_format_narrow_to_wide(int id);

// The second numbering: ids 0-35 are the codes 9-18, 21-23 and 29-51 in table order; the interlaced
// ids 36 1, 37 2, 38 25, 39 27, 63 26, 71 3 and 72 4; any other id gives 45 (the code of
// 1024x768x60). Back: code 0 is 127 (no input), a code without an id 126.
int video_format_to_code(int id);
int video_format_from_code(int code);
