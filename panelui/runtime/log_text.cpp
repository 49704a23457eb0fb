#include "panelui/runtime/log_text.h"

#include <cctype>

namespace {

// The URL with its last path element (the stream key, up to a query part) as "****".
std::string mask_key(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t path_start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t slash = url.find('/', path_start);
    if (slash == std::string::npos) return url;
    const size_t query = url.find('?', slash);
    const size_t last = url.rfind('/', query == std::string::npos ? std::string::npos : query);
    if (last + 1 >= url.size()) return url;
    return url.substr(0, last + 1) + "****";
}

bool url_char(char c) {
    return static_cast<unsigned char>(c) > 0x20 && c != '"' && c != '\'' && c != 0x7F && c != ',' &&
           c != '}' && c != ']';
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
        out += mask_key(text.substr(start, end - start));
        pos = end;
    }
    out += text.substr(pos);
    if (cut) out += "...";
    return out;
}
