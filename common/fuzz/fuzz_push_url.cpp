// Any bytes as a push URL: the rule never reads past the text, and what it takes holds to what it
// promises (a scheme, a host that is neither a bracketed address nor preceded by a user name, no
// blank or control byte, within the length limit).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/push_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    const char* problem = push_url_problem(url);
    if (problem != nullptr) {
        if (problem[0] == '\0') std::abort();
        return 0;
    }
    if (push_url_blank(url) || url.size() > kPushUrlMax) std::abort();
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) std::abort();
    const size_t scheme = url.find("://");
    if (scheme != 4 && scheme != 5) std::abort();
    const size_t host = scheme + 3;
    if (host >= url.size() || url[host] == '/' || url[host] == ':' || url[host] == '[')
        std::abort();
    const size_t authority_end = url.find_first_of("/?#", host);
    if (url.substr(host, authority_end - host).find('@') != std::string_view::npos) std::abort();
    return 0;
}
