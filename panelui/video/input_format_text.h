// The text of an input's format as the home screen and the remote commands show it.
#pragma once

constexpr int kFormatIdCustom = 124;
constexpr int kFormatIdNoInput = 127;
constexpr int kFormatTableRows = 124;

// Text of input `input` whose format slot holds format `id` with the active size and rate
// `width` x `height` at `rate`; `table_name` is the format table's name of `id` (read for ids
// 0-123 only). Inputs outside 0-5 read "N/A", id 127 "NO INPUT", ids 0-123 their name, and every
// other id the slot's own "<width>x<height>x<rate>". The text lies in one static 64-byte buffer
// that every call overwrites (main thread only).
const char* input_format_text_of(int input, int id, int width, int height, int rate,
                                 const char* table_name);
