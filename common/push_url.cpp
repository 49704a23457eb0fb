/*
 * Judges a push destination from left to right: first length and forbidden characters over the
 * whole text, then scheme, user part, host and port. The first broken rule decides the phrase, so
 * the order of the tests is also the order of the reasons. The blank test shares the scheme table,
 * so both agree on what a scheme is.
 */
#include "common/push_url.h"

#include <strings.h>

namespace {

constexpr std::string_view kSchemes[] = {"rtmp://", "rtmps://"};
constexpr unsigned kPortMax = 65535;

bool starts_with_nocase(std::string_view text, std::string_view head) {
    // The size test comes first because a string_view need not end in a NUL that would stop the
    // comparison.
    return text.size() >= head.size() && strncasecmp(text.data(), head.data(), head.size()) == 0;
}

// The length of the scheme and its "://", 0 when the URL has neither scheme.
size_t scheme_length(std::string_view url) {
    for (std::string_view scheme : kSchemes)
        if (starts_with_nocase(url, scheme)) return scheme.size();
    return 0;
}

bool host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

bool ends_host(char c) {
    return c == ':' || c == '/' || c == '?' || c == '#';
}

bool ends_authority(char c) {
    return c == '/' || c == '?' || c == '#';
}

}  // namespace

const char* push_url_problem(std::string_view url) {
    if (url.empty()) return "is empty";
    if (url.size() > kPushUrlMax) return "is longer than 255 characters";
    for (char c : url) {
        // Unsigned, so that bytes from 0x80 up do not count as negative and pass here; within the
        // host, host_char still refuses them.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return "holds a space or a control character";
    }
    const size_t host_start = scheme_length(url);
    if (host_start == 0) return "does not begin with rtmp:// or rtmps://";
    size_t authority_end = host_start;
    while (authority_end < url.size() && !ends_authority(url[authority_end]))
        ++authority_end;
    if (url.substr(host_start, authority_end - host_start).find('@') != std::string_view::npos)
        return "has a user name or password before the host, which the RTMP client cannot send";
    // Tested before the host loop, which would refuse '[' with the less exact reason.
    if (host_start < url.size() && url[host_start] == '[')
        return "names an IPv6 address, which the RTMP client cannot connect to";
    size_t at = host_start;
    while (at < url.size() && !ends_host(url[at])) {
        if (!host_char(url[at])) return "has a host name with a character no host name holds";
        ++at;
    }
    if (at == host_start) return "names no host";
    if (at == url.size() || url[at] != ':') return nullptr;
    // A port: one to five digits up to the path, 1-65535.
    unsigned port = 0;
    size_t digits = 0;
    // Digits after the sixth are counted but not added, so a long run cannot overflow. "70000"
    // fails by its value, "000080" by its six digits although its value is 80.
    for (++at; at < url.size() && url[at] >= '0' && url[at] <= '9'; ++at, ++digits)
        if (digits < 6) port = port * 10 + static_cast<unsigned>(url[at] - '0');
    const bool port_ends = at == url.size() || url[at] == '/' || url[at] == '?' || url[at] == '#';
    if (digits == 0 || digits > 5 || !port_ends || port == 0 || port > kPortMax)
        return "has a port outside 1-65535";
    return nullptr;
}

const char* push_url_value_problem(PushUrlValue value) {
    switch (value) {
        case PushUrlValue::kMissing:
            return "is missing";
        case PushUrlValue::kOther:
            return "is not a text";
        case PushUrlValue::kText:
            break;
    }
    return nullptr;
}

bool push_url_blank(std::string_view url) {
    if (url.empty()) return true;
    for (std::string_view scheme : kSchemes)
        if (url.size() == scheme.size() && starts_with_nocase(url, scheme)) return true;
    return false;
}
