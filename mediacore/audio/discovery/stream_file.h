// Reading the kernel's sound-card text files: a USB card's stream file and the card list.
// Plain functions on text; any thread.
#pragma once

#include <string>

#include "mediacore/audio/alsa/audio_device_record.h"

// Fills channels, format (0 "S16_LE", -1 other) and rate from every "Altset" of a stream file in
// turn, so the last one's values stand. False when the text has no Altset.
bool audio_stream_parse(const std::string& text, AudioDeviceRecord* record);

// "hw:<c>,0" for a card digit; empty for anything that is no digit.
std::string audio_card_alsa_name(char card_digit);

// Reads a whole file (at most `limit` bytes); false when it cannot be read.
bool audio_read_text_file(const std::string& path, std::string* text, size_t limit = 65536);
