// Finding USB capture cards and their format in the kernel's sound-card files.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "mediacore/inputs/uac/uac_audio_ctrl.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"

namespace {

constexpr int kCardsScanned = 8;
constexpr size_t kStreamFileMax = 64 * 1024;

std::string card_path(int card, const char* leaf) {
    return host::device_path("/proc/asound/card" + std::to_string(card) + "/" + leaf);
}

bool read_text(const std::string& path, std::string* text) {
    FILE* file = host::device_fopen(path, "r", true);
    if (!file) return false;
    text->clear();
    char chunk[4096];
    size_t got;
    while (text->size() < kStreamFileMax && (got = fread(chunk, 1, sizeof chunk, file)) > 0)
        text->append(chunk, got);
    fclose(file);
    return true;
}

// The number of the first "<key>" followed by optional white space and digits, as the pattern
// "<key>\s*(\d+)" finds it; -1 when none. Values beyond a million are no sound-card values.
long first_number_after(const std::string& text, const std::string& key) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        size_t p = at + key.size();
        while (p < text.size() && isspace(static_cast<unsigned char>(text[p])))
            ++p;
        if (p >= text.size() || !isdigit(static_cast<unsigned char>(text[p]))) continue;
        long value = 0;
        while (p < text.size() && isdigit(static_cast<unsigned char>(text[p]))) {
            if (value <= 1000000) value = value * 10 + (text[p] - '0');
            ++p;
        }
        return value <= 1000000 ? value : -1;
    }
    return -1;
}

}  // namespace

int uac_audio_scan(int cards[2]) {
    cards[0] = cards[1] = -1;
    int found = 0;
    for (int card = 0; card < kCardsScanned; ++card) {
        std::string stream;
        if (!read_text(card_path(card, "stream0"), &stream)) continue;
        struct stat st {};
        // Device 0 of the card must be able to capture.
        if (stream.find("USB Audio") == std::string::npos ||
            host::device_stat(card_path(card, "pcm0c"), &st, true) != 0)
            continue;
        if (found < 2) cards[found] = card;
        ++found;
    }
    return found;
}

UacCardFormat uac_audio_format_of(const std::string& text) {
    UacCardFormat format;
    const long channels = first_number_after(text, "Channels:");
    const long rate = first_number_after(text, "Rates:");
    if (channels > 0) format.channels = int(channels);
    if (rate > 0) format.rate = int(rate);
    return format;
}

UacCardFormat uac_audio_format(int card) {
    std::string text;
    if (!read_text(card_path(card, "stream0"), &text)) return UacCardFormat();
    return uac_audio_format_of(text);
}
