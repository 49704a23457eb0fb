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

// The length of the well-formed UTF-8 character at `p` (at most `n` bytes there), 0 when the
// bytes are none: no overlong forms, surrogates or code points above U+10FFFF.
size_t utf8_length(const unsigned char* p, size_t n) {
    if (p[0] < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        length = 2;
    } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        length = 3;
        if (p[0] == 0xE0) low = 0xA0;
        if (p[0] == 0xED) high = 0x9F;
    } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        length = 4;
        if (p[0] == 0xF0) low = 0x90;
        if (p[0] == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (n < length || p[1] < low || p[1] > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return length;
}

// Well-formed characters as they are, every other byte as "\xNN".
std::string utf8_console(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8_length(p + i, text.size() - i);
        if (length > 0) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        out += "\\x";
        out += kHex[p[i] >> 4];
        out += kHex[p[i] & 0xF];
        ++i;
    }
    return out;
}

// A cut at `limit` bytes that does not split a character: a character the limit would cut goes
// whole.
size_t cut_length(const char* bytes, size_t length, size_t limit) {
    if (length <= limit) return length;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t start = limit;
    while (start > 0 && limit - start < 3 && (p[start] & 0xC0) == 0x80)
        --start;
    const size_t whole = utf8_length(p + start, length - start);
    return whole > 0 && start + whole > limit ? start : limit;
}

bool url_char(char c) {
    return static_cast<unsigned char>(c) > 0x20 && c != '"' && c != '\'' && c != 0x7F && c != ',' &&
           c != '}' && c != ']';
}

}  // namespace

std::string log_text(const char* bytes, size_t length, size_t limit) {
    if (!bytes) return "";
    const bool cut = length > limit;
    std::string text(bytes, cut_length(bytes, length, limit));
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '.';
    text = utf8_console(text);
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
