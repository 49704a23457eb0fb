/*
 * Pulls values out of the kernel's sound-card text by plain substring search. The parser goes from
 * one "Altset" to the next and reads its numbers through one helper that gets the section's
 * bounds; a key missing from a section leaves the record's earlier value standing. The reader and
 * the name builder work on their own and share no state.
 */
#include "mediacore/audio/discovery/stream_file.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/device_open.h"

namespace {

// The decimal number right after `key` within [from, to), or -1.
long number_after(const std::string& text, const char* key, size_t from, size_t to) {
    // The search itself runs to the end of the text, so a key found in a later section is ruled
    // out by its position.
    const size_t at = text.find(key, from);
    if (at == std::string::npos || at >= to) return -1;
    size_t p = at + std::char_traits<char>::length(key);
    long value = 0;
    bool any = false;
    // Reading stops at the first non-digit, so a list such as "44100, 48000" gives 44100. The
    // bound keeps the value below 100000000, which fits the int32_t of the callers.
    while (p < text.size() && isdigit(static_cast<unsigned char>(text[p])) && value < 10000000) {
        value = value * 10 + (text[p++] - '0');
        any = true;
    }
    return any ? value : -1;
}

}  // namespace

bool audio_stream_parse(const std::string& text, AudioDeviceRecord* record) {
    bool found = false;
    for (size_t at = text.find("Altset"); at != std::string::npos;) {
        const size_t next = text.find("Altset", at + 6);
        const size_t end = next == std::string::npos ? text.size() : next;
        const long channels = number_after(text, "Channels: ", at, end);
        if (channels > 0) record->channels = int32_t(channels);
        const size_t format = text.find("Format: ", at);
        if (format != std::string::npos && format < end) {
            const size_t value = format + 8;
            const size_t line_end = text.find('\n', value);
            const std::string name = text.substr(
                value, line_end == std::string::npos ? std::string::npos : line_end - value);
            record->format = name == "S16_LE" ? 0 : -1;
        }
        const long rate = number_after(text, "Rates: ", at, end);
        if (rate > 0) record->rate = int32_t(rate);
        found = true;
        at = next;
    }
    return found;
}

std::string audio_card_alsa_name(char card_digit) {
    if (!isdigit(static_cast<unsigned char>(card_digit))) return "";
    return std::string("hw:") + card_digit + ",0";
}

bool audio_read_text_file(const std::string& path, std::string* text, size_t limit) {
    FILE* file = host::device_fopen(path, "r", true);
    if (!file) return false;
    text->clear();
    char chunk[4096];
    size_t got;
    // The last chunk may pass the limit: with a limit of 5000 two full chunks give 8192 bytes, cut
    // to 5000 below.
    while (text->size() < limit && (got = fread(chunk, 1, sizeof chunk, file)) > 0)
        text->append(chunk, got);
    fclose(file);
    if (text->size() > limit) text->resize(limit);
    return true;
}
