// The interface's text table: 184 texts by id (0-183), each in English (0) and Simplified
// Chinese (1). Texts are static UTF-8, never freed; callers use them directly as label texts.
// The current language is the runtime's lang_get(). Any thread may read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kLangTextCount = 184;

// The text of `id` in the current language; an id outside the table gives text 0 (" ").
const char* lang_text(int id);
// The same in a given language (0 English, anything else Chinese).
const char* lang_text_in(int id, int lang);
// The caption of bit-rate choice 0-5 ("(2Mbps)Low" .. "(32Mbps)Ultra"); another choice gets the
// medium one's.
const char* lang_bitrate_choice_text(int choice);

// The byte length (1-6) of the UTF-8 sequence at `text` and its code point in `*out`. The old
// 5- and 6-byte forms are decoded too; continuation bytes are not checked, but a sequence that
// the text's end cuts short is not read past that end.
int utf8_decode_char(const char* text, uint32_t* out);
// The length alone (nothing calls it yet).
int utf8_char_length(const char* text);

// Every code point above 127 of one column, in table order (repeats kept).
std::vector<uint32_t> lang_glyphs(int lang);
// The glyph list the fonts must hold: "size of lang=184", then every code point above 127 of
// the English column and then of the Chinese one as "0x%04X,".
std::string lang_glyph_dump_text();
// Prints that list on standard output (a remote command asks for it).
void lang_dump_glyphs();
