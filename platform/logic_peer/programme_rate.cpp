/*
 * Scans a settings text line by line and strictly parses the first line that starts with the key;
 * a failure at any point comes back as 0.
 */
#include "platform/logic_peer/programme_rate.h"

#include <cerrno>
#include <cstdlib>

#include "platform/host_paths.h"

namespace logic_peer {

namespace {

constexpr long kRateMax = 240;
constexpr char kKey[] = "FrameRate=";

}  // namespace

std::string programme_settings_path() {
    return host::device_path("/tmp/encode_0.cfg");
}

int programme_rate_of(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line =
            text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        // The key must open the line, so "XFrameRate=30" is passed over; the minus 1 leaves out
        // the literal's terminating zero.
        if (line.compare(0, sizeof kKey - 1, kKey) != 0) continue;
        const std::string value = line.substr(sizeof kKey - 1);
        // At most four digits reach strtol, so it cannot overflow.
        if (value.empty() || value.size() > 4) return 0;
        for (char c : value)
            if (c < '0' || c > '9') return 0;
        const long rate = std::strtol(value.c_str(), nullptr, 10);
        return rate >= 1 && rate <= kRateMax ? static_cast<int>(rate) : 0;
    }
    return 0;
}

}  // namespace logic_peer
