/*
 * Turns raw bytes into log text: it keeps at most `limit` bytes, puts a dot for each control
 * character, then passes each run around a "://" through url_mask_key and copies the rest as it
 * is.
 */
#include "panelui/cloud/log_text.h"

#include <cctype>

#include "panelui/engine/engine_requests.h"

namespace {

bool url_char(char c) {
    return static_cast<unsigned char>(c) > 0x20 && c != '"' && c != '\'' && c != 0x7F &&
           c != ',' && c != '}' && c != ']';
}

}  // namespace

std::string log_text(const char* bytes, size_t length, size_t limit) {
    if (!bytes) return "";
    const bool cut = length > limit;
    std::string text(bytes, cut ? limit : length);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '.';
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t scheme = text.find("://", pos);
        if (scheme == std::string::npos) break;
        size_t start = scheme;
        while (start > pos && std::isalpha(static_cast<unsigned char>(text[start - 1])))
            --start;
        size_t end = scheme + 3;
        while (end < text.size() && url_char(text[end]))
            ++end;
        out += text.substr(pos, start - pos);
        out += url_mask_key(text.substr(start, end - start));
        pos = end;
    }
    out += text.substr(pos);
    if (cut) out += "...";
    return out;
}
