// Small helpers shared by the engine's modules.
#pragma once

#include <cstdint>
#include <string>

// Each byte as two upper-case hex digits, high half first (2 * count characters, no zero).
void bytes_to_hex_upper(const uint8_t* data, char* out, int count);

// Seconds since boot.
int64_t uptime_seconds();

// Called by some threads when they start; does nothing.
void thread_entry_hook(int a, int b);

// True when the NAL unit after a four-byte start code is an H.264 slice, IDR slice or sequence
// parameter set, or its header byte is 0x40 or 0x02.
bool is_frame_start_nal(const uint8_t* data);

// The 7-byte ADTS header of one AAC-LC frame, 48000 Hz stereo.
void adts_header_fill(uint8_t* header, int frame_length);

// 1 when the path can be opened as a directory.
int dir_exists(const char* path);

// now_ms() minus start in 32-bit arithmetic.
uint32_t ms_since(uint32_t start);

// A whole decimal number in [low, high] (tools' command lines); false for anything else.
bool parse_bounded_int(const std::string& text, int low, int high, int* out);
